/*
 * Checks PrintBases against a registry read from .reg text, where one base answers under two keys,
 * one answers under one key, and one has a key without the values that make it count.
 */
#include "tools/bases_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/file_registry.h"

namespace hintarium::tool {
namespace {

TEST(BasesCommand, ListsEveryVersionInViewerOrderWithTheKeyThatAnswered) {
  FileRegistry registry(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2004]\r\n"
      "\"Cheat\"=\"/bases/2004/\"\r\n\"Zahl\"=dword:00000001\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base2002]\r\n"
      "\"Zahl\"=\"1\"\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\Base20022]\r\n"
      "\"Cheat\"=\"/plain/\"\r\n\"Zahl\"=dword:00000001\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\hintarium\\Base20022]\r\n"
      "\"Cheat\"=\"/wow/\"\r\n\"Zahl\"=dword:00000001\r\n");
  std::ostringstream out;
  PrintBases(registry, out);
  // Base20022 exists under both the plain and the Wow6432Node key, and the Wow6432Node one
  // answers, so its folder is /wow/; Base2002, with only a string Zahl and no Cheat, is listed as
  // not-installed.
  EXPECT_EQ(
      out.str(),
      "2001 not-installed \n2002v1 not-installed \n"
      "2002v2 installed /wow/ (HKLM\\SOFTWARE\\Wow6432Node\\hintarium\\Base20022)\n2003 "
      "not-installed \n"
      "2004 installed /bases/2004/ (HKLM\\SOFTWARE\\hintarium\\Base2004)\n2005 not-installed \n"
      "2006 not-installed \n");
}

}  // namespace
}  // namespace hintarium::tool
