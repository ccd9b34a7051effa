#include "tools/demo_command.h"

#include <filesystem>
#include <fstream>

#include "data/exception.h"

namespace hintarium::tool {
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw Exception("Cannot write " + path.string());
}

}  // namespace

void PrepareDemo(const fs::path& dir) {
  fs::create_directories(dir / "bases" / "2002v2");
  fs::create_directories(dir / "bases" / "2004");
  fs::path root = fs::absolute(dir);
  std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n";
  auto key = [&](const std::string& name, const fs::path& folder) {
    std::string native = (folder / "").string();
    std::string escaped;
    for (char c : native) {
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    reg += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\" + name + "]\r\n";
    reg += "\"Tabelle\"=\"cheat.mti\"\r\n\"Pfad\"=\"" + escaped + "\"\r\n\"Cheat\"=\"" + escaped + "\"\r\n";
    reg += "\"Zahl\"=dword:00000001\r\n\r\n";
  };
  key("Base20022", root / "bases" / "2002v2");
  key("Base2004", root / "bases" / "2004");
  WriteFile(dir / "registry.reg", reg);
  WriteFile(dir / "hintarium.ini", "[General]\nRegistryFile=" + (root / "registry.reg").string() + "\n");
}

}  // namespace hintarium::tool
