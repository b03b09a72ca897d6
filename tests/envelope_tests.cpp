// The configuration file envelope: sorting, integrity code, legality and
// sealing, against files sealed by an independent implementation.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "core/envelope.h"
#include "core/conversie.h"
#include "test_util.h"

namespace kelvane {
namespace {

using test::DataFile;
using test::ReadBytes;

TEST(SortCompare, PunctuationThenDigitsThenLetters) {
  const std::pair<const char16_t*, const char16_t*> ordered[] = {
      {u"Card1=x", u"Card10=y"},  // "=" before a digit
      {u"Connector1", u"Connector2"},
      {u"Connector1", u"File"},
      {u"file", u"Kelvane"},
      {u"Network", u"ProgramCards"},
      {u"abc", u"abcd"},  // a prefix first
      {u"A9", u"AA"},     // digits before letters
      {u"a b", u"a1"},    // space is punctuation
      {u"Name=x", u"name=y"},
  };
  // Each pair is checked both ways, so the order must be strict, not just non-zero.
  for (const auto& [a, b] : ordered) {
    EXPECT_LT(SortCompare(a, b), 0) << ToUtf8(a) << " < " << ToUtf8(b);
    EXPECT_GT(SortCompare(b, a), 0);
  }
  // Letter case is ignored in the sort, so names that differ only in case compare equal.
  EXPECT_EQ(SortCompare(u"Settings", u"SETTINGS"), 0);
}

TEST(IntegrityCode, ShapeOfTheCode) {
  // Connector1, File, Kelvane, Network, ProgramCards, Settings: 6 x 4 + 4.
  const IniStore f = IniStore::Load(DataFile("station12.amq"));
  const std::u16string code = IntegrityCode(f, false);
  ASSERT_EQ(code.size(), 28u);
  // The last four characters are a 16-bit checksum of the 24 before them, written as four hex
  // digits.
  EXPECT_EQ(code.substr(24), Widen(IntToHexWidth(Checksum16(code.substr(0, 24)), kHex4)));
  EXPECT_EQ(code, f.ReadString(u"File", u"Code")) << "matches the independently sealed file";
}

TEST(IntegrityCode, EmptySectionCountsAsZero) {
  const IniStore f = IniStore::Parse("[A]\r\n[File]\r\nCode=whatever\r\n");
  // A sorts before File. A is empty, and File holds only its Code, which is not counted, so both
  // sections give 0000.
  EXPECT_EQ(IntegrityCode(f, false).substr(0, 8), u"00000000") << "empty section, and File without its Code";
}

TEST(IntegrityCode, OrderOfLinesAndSectionsDoesNotMatterCaseDoes) {
  const IniStore a = IniStore::Parse("[B]\nx=1\ny=2\n[A]\nk=v\n");
  const IniStore b = IniStore::Parse("[A]\nk=v\n[B]\ny=2\nx=1\n");
  const IniStore c = IniStore::Parse("[A]\nK=v\n[B]\ny=2\nx=1\n");
  // a and b differ only in the order of their lines and sections, and they give the same code. c
  // changes only the case of one key and gives a different code, even though SortCompare ignores
  // case.
  EXPECT_EQ(IntegrityCode(a, false), IntegrityCode(b, false));
  EXPECT_NE(IntegrityCode(a, false), IntegrityCode(c, false));
}

TEST(IntegrityCode, LegacyRuleDropsTheLegacyCode) {
  const IniStore f = IniStore::Parse("[ConfigurationFile]\nName=x.amq\nCode=1234\n");
  // Under the legacy rule the ConfigurationFile section's Code is not counted, so the result
  // equals the plain code of the same file without that line.
  EXPECT_NE(IntegrityCode(f, true), IntegrityCode(f, false));
  EXPECT_EQ(IntegrityCode(f, true), IntegrityCode(IniStore::Parse("[ConfigurationFile]\nName=x.amq\n"), false));
}

struct LegalityCase {
  const char* file;
  const char16_t* expectedName;
  EnvelopeKind kind;
  bool legal;
  bool legacy;
};

TEST(Legality, GoldenFiles) {
  const auto cfg = EnvelopeKind::ConfigurationFile;
  const LegalityCase cases[] = {
      {"station12.amq", u"station12.amq", cfg, true, false},
      {"station12-renamed.amq", u"station12-renamed.amq", cfg, false, false},
      {"station12-edited.amq", u"station12-edited.amq", cfg, false, false},
      {"station12-commented.amq", u"station12-commented.amq", cfg, true, false},
      {"legacy.amq", u"legacy.amq", cfg, true, true},
      {"default.dat", u"default.dat", EnvelopeKind::DefaultFile, true, false},
      {"station12.amq", u"STATION12.amq", cfg, false, false},  // the name is compared with its case
      {"legacy.amq", u"legacy.amq", EnvelopeKind::DefaultFile, false, false},  // a default file reads only File
  };
  for (const auto& c : cases) {
    IniStore f = IniStore::Load(DataFile(c.file));
    // No path is given, so nothing can be written back.
    const LegalityResult r = TestLegality(f, c.expectedName, c.kind, nullptr);
    EXPECT_EQ(r.legal, c.legal) << c.file;
    EXPECT_EQ(r.legacy, c.legacy) << c.file;
    EXPECT_FALSE(r.magicApplied);
  }
}

TEST(Legality, ChangingAKeysCaseOrAValueMakesIllegal) {
  const std::string bytes = ReadBytes(DataFile("station12.amq"));
  const std::pair<std::string, std::string> edits[] = {
      {"HeartBeatInterval=900", "heartbeatinterval=900"},
      {"PulsenkWh=1000", "PulsenkWh=1001"},
      {"Code=0453", "Code=0454"},
  };
  for (const auto& [from, to] : edits) {
    std::string edited = bytes;
    edited.replace(edited.find(from), from.size(), to);
    IniStore f = IniStore::Parse(edited);
    EXPECT_FALSE(TestLegality(f, u"station12.amq", EnvelopeKind::ConfigurationFile, nullptr).legal) << to;
  }
  std::string lower = bytes;
  const std::size_t at = lower.find("Code=") + 5;
  // The 28 code characters are lowered in place. Since the code is compared with its case, the
  // file fails.
  for (std::size_t i = at; i < at + 28; ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
  IniStore f = IniStore::Parse(lower);
  EXPECT_FALSE(TestLegality(f, u"station12.amq", EnvelopeKind::ConfigurationFile, nullptr).legal)
      << "a code in lower-case digits never matches";
}

TEST(Legality, FileSectionWithoutCodeIsIllegal) {
  IniStore f = IniStore::Parse("[File]\nName=a.amq\n[A]\nk=v\n");
  // A File section without a Code, and a store with nothing in it, are both illegal.
  EXPECT_FALSE(TestLegality(f, u"a.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
  IniStore empty;
  EXPECT_FALSE(TestLegality(empty, u"a.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
}

TEST(Legality, MagicValueSealsAndWritesBack) {
  test::TempDir dir;
  const auto path = dir / "magic.amq";
  // A comment line is put in front so that the rewrite can be seen to drop it.
  test::WriteBytes(path, "; hand-made\r\n" + ReadBytes(DataFile("magic.amq")));
  IniStore f = IniStore::Load(path);
  // With a path given, the magic value is replaced by the computed code and the file is rewritten.
  const LegalityResult r = TestLegality(f, u"magic.amq", EnvelopeKind::ConfigurationFile, &path);
  EXPECT_TRUE(r.legal);
  EXPECT_TRUE(r.magicApplied);
  EXPECT_FALSE(r.writeBackError.has_value());
  const std::string written = ReadBytes(path);
  EXPECT_EQ(written.find("; hand-made"), std::string::npos) << "comments are dropped";
  EXPECT_NE(written.find(ToUtf8(u"Code=" + r.computed)), std::string::npos);
  IniStore again = IniStore::Load(path);
  // Read again, the file is legal by its real code, and no magic value is left to apply.
  const LegalityResult second = TestLegality(again, u"magic.amq", EnvelopeKind::ConfigurationFile, &path);
  EXPECT_TRUE(second.legal);
  EXPECT_FALSE(second.magicApplied);
}

TEST(Legality, MagicValueWithWrongNameStaysIllegal) {
  IniStore f = IniStore::Load(DataFile("magic.amq"));
  // The magic value does not excuse a name that differs from the expected one.
  EXPECT_FALSE(TestLegality(f, u"other.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
}

TEST(Seal, SealedFileIsLegalUnderItsNameOnly) {
  test::TempDir dir;
  IniStore f = IniStore::Parse("[Network]\r\nName=x\r\n[Kelvane]\r\nModel=QBX\r\n");
  // SealAndWrite returns an error text only on failure, so an empty optional means success.
  ASSERT_FALSE(SealAndWrite(f, dir / "mine.amq").has_value());
  const std::string bytes = ReadBytes(dir / "mine.amq");
  // The File section names the file by its own name, with Edit=1 and then the code.
  EXPECT_NE(bytes.find("[File]\r\nName=mine.amq\r\nEdit=1\r\nCode="), std::string::npos);
  IniStore back = IniStore::Load(dir / "mine.amq");
  EXPECT_TRUE(TestLegality(back, u"mine.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
  // The name is part of the seal, so the same file is illegal under another name.
  EXPECT_FALSE(TestLegality(back, u"yours.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
}

TEST(Seal, LegacyFileSealedAnewIsLegalInTheNewLayout) {
  IniStore f = IniStore::Load(DataFile("legacy.amq"));
  ASSERT_TRUE(TestLegality(f, u"legacy.amq", EnvelopeKind::ConfigurationFile, nullptr).legacy);
  // Seal works in memory. The Serialize and Parse round trip reads the result the way a written
  // file would be read.
  Seal(f, u"renewed.amq");
  IniStore back = IniStore::Parse(f.Serialize());
  const LegalityResult r = TestLegality(back, u"renewed.amq", EnvelopeKind::ConfigurationFile, nullptr);
  EXPECT_TRUE(r.legal);
  EXPECT_FALSE(r.legacy);
  // The legacy section is gone once the file is sealed.
  EXPECT_FALSE(back.SectionExists(kSecLegacy));
  EXPECT_EQ(back.ReadString(u"Network", u"apnName"), u"live.vodafone.com") << "the content stays";
}

TEST(Seal, TextBeyondTheCodePageIsRefusedBeforeAnythingIsWritten) {
  // Written as "?", the character would make the sealed file fail its own
  // code when it is opened: the file is not written, and the reason names
  // the line.
  test::TempDir dir;
  IniStore f = IniStore::Parse("[Network]\r\nName=x\r\n");
  f.WriteString(u"Network", u"Name", u"\u0141\u00F3d\u017A");  // Łódź: ó fits, Ł and ź do not
  const auto error = SealAndWrite(f, dir / "site.amq");
  // The error names the file and the section of the offending line, and no file is created.
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("site.amq"), std::string::npos) << *error;
  EXPECT_NE(error->find("of [Network]"), std::string::npos) << *error;
  EXPECT_FALSE(std::filesystem::exists(dir / "site.amq"));
  // A magic file in UTF-8 is sealed in memory, but not written back.
  test::WriteBytes(dir / "utf8.amq", "\xEF\xBB\xBF[File]\r\nName=utf8.amq\r\nCode=5678kwastjesopdeluf\r\n\r\n"
                                     "[Network]\r\nName=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n\r\n");
  // The file's bytes before the check, to show later that nothing was written back.
  const std::string before = ReadBytes(dir / "utf8.amq");
  IniStore magic = IniStore::Load(dir / "utf8.amq");
  const auto path = dir / "utf8.amq";
  const LegalityResult r = TestLegality(magic, u"utf8.amq", EnvelopeKind::ConfigurationFile, &path);
  EXPECT_TRUE(r.legal);
  // Legal in memory, but with a write-back error, and the file on disk is untouched.
  ASSERT_TRUE(r.writeBackError.has_value());
  EXPECT_EQ(ReadBytes(dir / "utf8.amq"), before);
  // Characters the code page has are written, and the file reads back legal.
  f.WriteString(u"Network", u"Name", u"Caf\u00E9 \u20AC");
  // The same store, now holding only characters the code page has.
  ASSERT_FALSE(SealAndWrite(f, dir / "site.amq").has_value());
  IniStore back = IniStore::Load(dir / "site.amq");
  EXPECT_TRUE(TestLegality(back, u"site.amq", EnvelopeKind::ConfigurationFile, nullptr).legal);
}

// A file name beyond ASCII is the name the file claims, in the code page.
TEST(Seal, NameBeyondAsciiIsTheFileName) {
  test::TempDir dir;
  const auto path = dir.path() / std::filesystem::path(u"K\u00F6ln \u20AC.amq");
  IniStore f;
  f.WriteString(u"Kelvane", u"Model", u"QBX");
  ASSERT_FALSE(SealAndWrite(f, path).has_value());
  // FileNamePart gives the name with its own characters, not in the code page.
  EXPECT_EQ(FileNamePart(path), u"K\u00F6ln \u20AC.amq");
  // In the file the name is written in the code page, one byte per character: ö as F6 and € as 80.
  EXPECT_NE(ReadBytes(path).find("[File]\r\nName=K\xF6ln \x80.amq\r\n"), std::string::npos);
  IniStore back = IniStore::Load(path);
  EXPECT_TRUE(TestLegality(back, FileNamePart(path), EnvelopeKind::ConfigurationFile, nullptr).legal);
}

int FilesIn(const std::filesystem::path& dir) {
  // Counts every entry in dir, files and folders alike.
  int count = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

#ifndef _WIN32  // a file size limit is POSIX's
TEST(Seal, FailedWriteKeepsTheOldFile) {
  // A full disk, imitated with a file size limit (which holds for root too).
  test::TempDir dir;
  const auto path = dir / "keep.amq";
  test::WriteBytes(path, "old content");
  IniStore f;
  // A value of 64K characters, far beyond the 4096-byte limit set below.
  f.WriteString(u"A", u"k", std::u16string(64 * 1024, u'x'));
  // Going beyond the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto error = SealAndWrite(f, path);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The old limit was restored right after the call and before any check, so later writes are not
  // cut short.
  EXPECT_TRUE(error.has_value());
  // The failed write left the old file exactly as it was.
  EXPECT_EQ(ReadBytes(path), "old content");
  EXPECT_EQ(FilesIn(dir.path()), 1) << "the temporary file is removed";
}
#endif

TEST(Seal, FileThatCannotTakeThePlaceLeavesNoTrace) {
  // A folder stands where the file would go: the new file cannot replace
  // it, the folder stays, and the temporary file is removed.
  test::TempDir dir;
  const auto path = dir / "taken.amq";
  // A folder takes the name the file would use.
  std::filesystem::create_directory(path);
  IniStore f;
  f.WriteString(u"A", u"k", u"v");
  const auto error = SealAndWrite(f, path);
  ASSERT_TRUE(error.has_value());
  // rfind at position 0 tests that the error starts with this text.
  EXPECT_EQ(error->rfind("cannot replace ", 0), 0u) << *error;
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(FilesIn(dir.path()), 1) << "the temporary file is removed";
}

}  // namespace
}  // namespace kelvane
