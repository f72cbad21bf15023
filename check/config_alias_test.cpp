/*
 * Opens files of a fake host through a ConfigAlias under a PortableHost, as a run would, and tells
 * by the bytes read which file was opened. Each file holds a different text for that reason.
 */
#include "check/config_alias.h"

#include <gtest/gtest.h>

#include <string>

#include "doslayer/portable_host.h"
#include "testing/fake_host.h"

namespace namemend {
namespace {

// Returns the file's first 64 bytes at most, so test files must be shorter. A failed open gives
// "error" and its number, which equals no file's text here; a failed read gives an empty string.
std::string ReadAll(PortableHost& host, const char* name) {
  const DosReply opened = host.Open(name, 0);
  if (!opened.ok()) return "error " + std::to_string(opened.error);
  const auto handle = static_cast<std::uint16_t>(opened.value);
  std::string bytes(64, '?');
  const DosReply read = host.Read(handle, bytes.data(), 64);
  bytes.resize(read.ok() ? read.value : 0);
  host.Close(handle);
  return bytes;
}

// Only NAMEMEND.CFG in the current directory, in any letter case, is
// opened under the other name.
TEST(ConfigAliasTest, OnlyTheMapInTheCurrentDirectoryIsReadInstead) {
  FakeHost fake;
  fake.AddFile("NAMEMEND.CFG", "real");
  fake.AddFile("OTHER.CFG", "other");
  fake.AddFile("M\\NAMEMEND.CFG", "elsewhere");
  ConfigAlias alias(fake.system(), "OTHER.CFG");
  PortableHost host(alias, {});
  EXPECT_EQ(ReadAll(host, "namemend.cfg"), "other");
  EXPECT_EQ(ReadAll(host, "NAMEMEND.CFG"), "other");
  EXPECT_EQ(ReadAll(host, "M\\NAMEMEND.CFG"), "elsewhere");
  EXPECT_EQ(ReadAll(host, "OTHER.CFG"), "other");
}

TEST(ConfigAliasTest, NoOtherNameReadsTheMapItself) {
  FakeHost fake;
  fake.AddFile("NAMEMEND.CFG", "real");
  ConfigAlias alias(fake.system(), "");
  PortableHost host(alias, {});
  EXPECT_EQ(ReadAll(host, "NAMEMEND.CFG"), "real");
}

}  // namespace
}  // namespace namemend
