#pragma once

namespace hintarium {

// The application title; message boxes carry it as caption, a second start finds the first
// copy by it, and the start dialog and the viewer show it after one blank.
inline constexpr char kApplicationTitle[] = "Hintarium 09.2006";
inline constexpr char kWindowCaption[] = " Hintarium 09.2006";

}  // namespace hintarium
