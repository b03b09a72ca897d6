// The in-memory INI store: reading and writing form, lookups, byte-exact
// round trips, and hostile input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <random>

#include "core/inistore.h"
#include "test_util.h"

namespace kelvane {
namespace {

using test::DataFile;
using test::ReadBytes;

TEST(IniStore, ReadingRules) {
  // The key before any header belongs to no section, a lone carriage return ends a line as a line
  // feed does, and the last line needs no line end.
  const IniStore s = IniStore::Parse(
      "key=before any section\r\n"
      "  [ Network ]  \r\n"
      "; a comment\r\n"
      "\r\n"
      "Name  =  KPN M2M \r\n"
      "bare line\n"
      "URL=ws://a=b\r"
      "Name=second\r\n"
      "[settings]\r\n"
      "X=1\r\n"
      "[NETWORK]\r\n"
      "Ignored=yes\r\n"
      "[Last]\r\n"
      "Y=2");
  // The case-changed [NETWORK] repeats Network and adds no section, so only Network, settings and
  // Last count.
  ASSERT_EQ(s.Sections().size(), 3u);
  EXPECT_EQ(s.Sections()[0].name, u"Network");
  // Headers and the text around = are trimmed, comment and blank lines are dropped, and a line
  // without = is kept as it is.
  EXPECT_EQ(s.Sections()[0].lines,
            (std::vector<std::u16string>{u"Name=KPN M2M", u"bare line", u"URL=ws://a=b", u"Name=second"}));
  EXPECT_EQ(s.ReadString(u"network", u"NAME"), u"KPN M2M") << "lookups ignore case; the first key wins";
  EXPECT_EQ(s.ReadString(u"Network", u"URL"), u"ws://a=b") << "split at the first =";
  EXPECT_EQ(s.ReadString(u"Network", u"Ignored", u"def"), u"def") << "a repeated section's lines are ignored";
  EXPECT_EQ(s.ReadString(u"Network", u"missing", u"def"), u"def");
  EXPECT_EQ(s.ReadString(u"Nowhere", u"key", u"def"), u"def");
  EXPECT_EQ(s.ReadString(u"Last", u"Y"), u"2") << "last line without line end";
  EXPECT_FALSE(s.ValueExists(u"Network", u"key"));
}

TEST(IniStore, WritingFormAndTypedValues) {
  IniStore s;
  s.WriteString(u"Station", u"Model", u"QBX");
  s.WriteInteger(u"Settings", u"HeartBeatInterval", 900);
  s.WriteBool(u"Settings", u"AutoStop", true);
  s.WriteBool(u"Settings", u"AutoStart", false);
  s.WriteString(u"station", u"MODEL", u"QBX-2");  // replaces the line in place
  // The replaced line takes the new key spelling, booleans are written as 1 and 0, lines end in CR
  // LF, and every section, the last too, is followed by an empty line.
  EXPECT_EQ(s.Serialize(),
            "[Station]\r\nMODEL=QBX-2\r\n\r\n"
            "[Settings]\r\nHeartBeatInterval=900\r\nAutoStop=1\r\nAutoStart=0\r\n\r\n");
  EXPECT_EQ(s.ReadInteger(u"Settings", u"HeartBeatInterval", -1), 900);
  EXPECT_TRUE(s.ReadBool(u"Settings", u"AutoStop", false));
  EXPECT_FALSE(s.ReadBool(u"Settings", u"AutoStart", true));
}

TEST(IniStore, BooleansAndIntegersReadBack) {
  const IniStore s = IniStore::Parse("[S]\nA=1\nB=0\nC=7\nD=-3\nE=yes\nF=\nG=$1F\nH=0x10\nI= 12\n");
  // A value that is no integer, yes or the empty F, gives the default 42; $1F and 0x10 read as
  // hex, 31 and 16, and the space before 12 is trimmed at parsing.
  const std::pair<const char16_t*, long long> ints[] = {
      {u"A", 1}, {u"B", 0}, {u"C", 7}, {u"D", -3}, {u"E", 42}, {u"F", 42}, {u"G", 31}, {u"H", 16}, {u"I", 12}};
  for (const auto& [key, v] : ints) EXPECT_EQ(s.ReadInteger(u"S", key, 42), v) << ToUtf8(key);
  EXPECT_TRUE(s.ReadBool(u"S", u"C", false)) << "any integer other than 0 is true";
  EXPECT_TRUE(s.ReadBool(u"S", u"E", true)) << "no integer gives the default";
  EXPECT_FALSE(s.ReadBool(u"S", u"E", false));
}

TEST(IniStore, EraseAndDelete) {
  IniStore s = IniStore::Parse("[A]\nk=1\nk=2\n[B]\nx=1\n");
  // With two k lines, the delete removes the first, the one lookups find, so the second, 2,
  // becomes visible; section names match in any case here too.
  s.DeleteKey(u"a", u"K");
  EXPECT_EQ(s.ReadString(u"A", u"k"), u"2");
  s.EraseSection(u"b");
  EXPECT_FALSE(s.SectionExists(u"B"));
  EXPECT_EQ(s.Sections().size(), 1u);
}

TEST(IniStore, Windows1252BothWays) {
  // Bytes 0x80 to 0x9F decode through the Windows-1252 table, not as control codes, and writing
  // gives the same bytes back.
  const std::string bytes = "[K]\r\nModel=\x80 \xE9t\xE9 \x82\x9F\r\n\r\n";
  const IniStore s = IniStore::Parse(bytes);
  EXPECT_EQ(s.ReadString(u"K", u"Model"), u"\u20AC \u00E9t\u00E9 \u201A\u0178");
  EXPECT_EQ(s.Serialize(), bytes);
  IniStore w;
  w.WriteString(u"K", u"V", u"\u4E2D");
  EXPECT_EQ(w.Serialize(), "[K]\r\nV=?\r\n\r\n") << "a character the code page lacks becomes ?";
}

TEST(IniStore, ByteOrderMarks) {
  // A byte order mark switches decoding from the code page to its encoding; the UTF-16 cases pass
  // a length of 16 so their zero bytes are kept.
  const std::pair<std::string, const char*> cases[] = {
      {"\xEF\xBB\xBF[K]\r\nV=\xE2\x82\xAC\r\n", "utf-8"},
      {std::string("\xFF\xFE[\0K\0]\0\n\0V\0=\0\xAC\x20", 16), "utf-16le"},
      {std::string("\xFE\xFF\0[\0K\0]\0\n\0V\0=\x20\xAC", 16), "utf-16be"},
  };
  for (const auto& [bytes, name] : cases)
    EXPECT_EQ(IniStore::Parse(bytes).ReadString(u"K", u"V"), u"\u20AC") << name;
}

TEST(IniStore, ToolWrittenFilesRoundTripByteExact) {
  for (const char* name : {"station12.amq", "legacy.amq", "default.dat", "magic.amq"}) {
    const std::string bytes = ReadBytes(DataFile(name));
    // An empty read would let the byte comparison pass on nothing, so it ends the test.
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(IniStore::Parse(bytes).Serialize(), bytes) << name;
  }
}

TEST(IniStore, HostileInputNeverCrashes) {
  // A fixed seed gives the same 300 rounds of random bytes on each run, so a failure can be
  // repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    std::string junk(rng() % 600, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    // Every third round puts the junk inside section A, ahead of a real section B.
    if (round % 3 == 0) junk = "[A]\r\n" + junk + "\n[B]\nk=v";
    const IniStore s = IniStore::Parse(junk);
    const IniStore again = IniStore::Parse(s.Serialize());
    EXPECT_EQ(again.Sections().size(), s.Sections().size());
  }
  // One value of 1 << 20 = 1 048 576 characters comes back whole.
  const std::string longLine = "[A]\r\nk=" + std::string(1 << 20, 'x') + "\r\n";
  EXPECT_EQ(IniStore::Parse(longLine).ReadString(u"A", u"k").size(), 1u << 20);
  // Three zero bytes hold no header, so whatever line they form is dropped and the store stays
  // empty.
  EXPECT_TRUE(IniStore::Parse(std::string("\0\0\0", 3)).Empty());
}

TEST(IniStore, ManySectionsLoadInLinearTime) {
  // 200 000 sections, then repeats of earlier names in other cases: the
  // repeats' lines are ignored.  Looking each header up among the sections
  // before it took over a minute; hashing takes well under a second.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "[Section" + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";
  // Both added pairs differ only in case: SECTION7 and the second accented header are repeats, so
  // 200 000 sections plus the first accented one make 200 001.
  text += "[SECTION7]\r\nKey=again\r\n[\xC9t\xE9]\r\nKey=first\r\n[\xE9T\xC9]\r\nKey=again\r\n";
  const auto start = std::chrono::steady_clock::now();
  const IniStore store = IniStore::Parse(text);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10)) << "a quadratic search of the section names";
  ASSERT_EQ(store.Sections().size(), 200001u);
  EXPECT_EQ(store.ReadString(u"section7", u"key"), u"7");
  EXPECT_EQ(store.ReadString(u"\u00C9T\u00C9", u"Key"), u"first") << "Latin-1 letters fold as SameText folds them";
}

#ifndef _WIN32  // FIFOs, devices and symbolic links as POSIX has them
TEST(IniStore, LoadReadsOnlyRegularFilesOfSaneSize) {
  test::TempDir dir;
  // Starting the flag at true shows that Load itself clears it for a refused file.
  bool readable = true;
  EXPECT_TRUE(IniStore::Load("/dev/zero", &readable).Empty());
  EXPECT_FALSE(readable) << "a device is no file: its data may never end";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_TRUE(IniStore::Load(dir / "fifo", &readable).Empty());
  EXPECT_FALSE(readable) << "a FIFO without a writer would block";
  test::WriteBytes(dir / "big.ini", "[A]\r\nKey=1\r\n");
  // Resizing pads the file with zero bytes after its text; one byte over kMaxFileBytes is refused.
  std::filesystem::resize_file(dir / "big.ini", IniStore::kMaxFileBytes + 1);
  EXPECT_TRUE(IniStore::Load(dir / "big.ini", &readable).Empty());
  EXPECT_FALSE(readable);
  // At exactly kMaxFileBytes the file is read, so the limit is inclusive.
  std::filesystem::resize_file(dir / "big.ini", IniStore::kMaxFileBytes);
  EXPECT_EQ(IniStore::Load(dir / "big.ini", &readable).ReadString(u"A", u"Key"), u"1");
  EXPECT_TRUE(readable);
}

TEST(IniStore, SaveThroughALinkReplacesTheFileItPointsTo) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "a" / "b");
  test::WriteBytes(dir / "a" / "b" / "real.ini", "old");
  // A relative link target resolves against the link's own folder, a, so link1.ini points at
  // a/b/real.ini.
  std::filesystem::create_symlink("b/real.ini", dir / "a" / "link1.ini");
  std::filesystem::create_symlink(dir / "a" / "link1.ini", dir / "link2.ini");  // a chain of two
  IniStore store;
  store.WriteString(u"A", u"Key", u"1");
  ASSERT_FALSE(store.Save(dir / "link2.ini").has_value());
  // Both links stay links: the save writes through the chain to real.ini instead of putting a
  // regular file in place of link2.ini.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a" / "link1.ini"));
  EXPECT_EQ(ReadBytes(dir / "a" / "b" / "real.ini"), "[A]\r\nKey=1\r\n\r\n");
  // A link to a file that does not exist yet creates that file.
  std::filesystem::create_symlink("b/new.ini", dir / "a" / "dangling.ini");
  ASSERT_FALSE(store.Save(dir / "a" / "dangling.ini").has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a" / "dangling.ini"));
  EXPECT_EQ(ReadBytes(dir / "a" / "b" / "new.ini"), "[A]\r\nKey=1\r\n\r\n");
}
#endif

TEST(IniStore, SaveReplacesOnlyAfterCompleteWrite) {
  test::TempDir dir;
  const auto file = dir / "cfg.amq";
  IniStore s;
  s.WriteString(u"A", u"k", u"v");
  // Save returns no value on success and a message on failure, which names the file.
  ASSERT_FALSE(s.Save(file).has_value());
  EXPECT_EQ(ReadBytes(file), "[A]\r\nk=v\r\n\r\n");
  // A save into a folder that does not exist fails and says why.
  const auto failed = s.Save(dir / "missing" / "x.amq");
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->find("x.amq"), std::string::npos);
  // Only the file itself is left behind; no temporary files.
  int count = 0;
  // Counting every entry of the folder catches a leftover temporary file beside cfg.amq as well as
  // any other.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++count;
  EXPECT_EQ(count, 1);
}

TEST(IniStore, MissingFileLoadsEmpty) {
  // Set to true first so the test sees Load report the missing file as unreadable.
  bool readable = true;
  EXPECT_TRUE(IniStore::Load("/nonexistent/x.ini", &readable).Empty());
  EXPECT_FALSE(readable);
}

}  // namespace
}  // namespace kelvane
