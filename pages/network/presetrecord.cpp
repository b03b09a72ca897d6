/*
 * Reads and writes the installer's preset file: records split and joined as quoted comma fields,
 * and a header of checksum, CRC and length over the body. LoadPresetFile drives the rest.
 * PresetFileLines splits the bytes, and ParsePresetFile tells magic, matching and failing headers
 * apart. SavePresetFile writes through PresetFileBytes, so what is saved passes HeaderMatches when
 * it is loaded again.
 */
#include "pages/network/presetrecord.h"

#include <algorithm>
#include <system_error>

#include "core/atomicfile.h"
#include "core/conversie.h"
#include "core/envelope.h"
#include "core/text.h"

namespace kelvane::network {
namespace fs = std::filesystem;
namespace {

constexpr char16_t kComma = u',';
constexpr char16_t kQuote = u'"';
constexpr std::u16string_view kCrLf = u"\r\n";

// Header parts, in hex digits.
constexpr std::size_t kCheckDigits = 4;
constexpr std::size_t kCrcDigits = 8;
constexpr std::size_t kCountDigits = 8;

// BadFileName tries .bad, then .bad.2 and onward up to .bad.1000, and the search stops there.
constexpr int kMaxBadFiles = 1000;  // .bad, .bad.2 ... before giving up

std::u16string_view Part(std::u16string_view text, std::size_t at, std::size_t count) {
  // An offset past the end gives an empty view instead of calling substr, so a short header yields
  // empty parts.
  return at < text.size() ? text.substr(at, count) : std::u16string_view();
}

// Every record, the last one included, is followed by CR LF, which matches the lines
// PresetFileBytes writes; one record "A" gives the body "A\r\n", 3 characters.
std::u16string Body(const std::vector<std::u16string>& records) {
  std::u16string body;
  for (const std::u16string& r : records) {
    body += r;
    body += kCrLf;
  }
  return body;
}

std::u16string Quoted(std::u16string_view field) {
  std::u16string out(1, kQuote);
  for (char16_t c : field) {
    if (c == kQuote) out.push_back(kQuote);
    out.push_back(c);
  }
  out.push_back(kQuote);
  return out;
}

std::u16string FileName(const fs::path& p) { return p.filename().u16string(); }

}  // namespace

// ---------------------------------------------------------------------------
// Records

PresetFields SplitPreset(std::u16string_view record) {
  PresetFields fields;
  const std::size_t n = record.size();
  std::size_t i = 0;
  // Each pass takes one field and stops at the end of the record, so a trailing comma adds one
  // more empty field: "a," splits into "a" and "".
  for (;;) {
    std::u16string field;
    if (i < n && record[i] == kQuote) {
      for (++i; i < n; ++i) {
        if (record[i] != kQuote) {
          field.push_back(record[i]);
        } else if (i + 1 < n && record[i + 1] == kQuote) {
          field.push_back(kQuote);
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    // Unquoted text, or whatever follows a closing quote, up to the comma.
    for (; i < n && record[i] != kComma; ++i) field.push_back(record[i]);
    fields.push_back(std::move(field));
    if (i >= n) break;
    ++i;
  }
  // Pads with empty fields or drops extra ones so every result has nine entries; an empty record
  // gives nine empty fields.
  fields.resize(kPresetFieldCount);
  return fields;
}

std::u16string JoinPreset(const PresetFields& fields) {
  std::u16string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record.push_back(kComma);
    const std::u16string& f = fields[i];
    // Only fields holding a comma or quote are quoted, and SplitPreset of the result gives the
    // same fields back.
    const bool quote = f.find_first_of(u",\"") != std::u16string::npos;
    record += quote ? Quoted(f) : f;
  }
  return record;
}

std::u16string_view PresetConfiguration(std::u16string_view record) {
  const std::size_t comma = record.find(kComma);
  // The view starts at the comma itself and points into record, so it is valid only as long as the
  // record's storage.
  return comma == std::u16string_view::npos ? std::u16string_view() : record.substr(comma);
}

void SortPresets(std::vector<std::u16string>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const std::u16string& a, const std::u16string& b) { return SortCompare(a, b) < 0; });
}

// ---------------------------------------------------------------------------
// Header

std::u16string PresetHeader(const std::vector<std::u16string>& records) {
  const std::u16string body = Body(records);
  // The CRC and the body length become 16 hex digits, and the 4-digit checksum of those digits
  // goes in front; for one record "A" the length part is 00000003.
  const std::u16string rn = Widen(IntToHexWidth(Crc16(body, 0, kCrcPolyFiles), kHex8) +
                                  IntToHexWidth(static_cast<std::int64_t>(body.size()), kHex8));
  return Widen(IntToHexWidth(Checksum16(rn), kHex4)) + rn;
}

bool HeaderMatches(std::u16string_view header, const std::vector<std::u16string>& records) {
  const std::u16string body = Body(records);
  const auto check = static_cast<std::uint64_t>(HexToInt(Part(header, 0, kCheckDigits)));
  const auto crc = static_cast<std::uint64_t>(HexToInt(Part(header, kCheckDigits, kCrcDigits)));
  const auto count = static_cast<std::uint64_t>(HexToInt(Part(header, kCheckDigits + kCrcDigits, kCountDigits)));
  // The checksum covers everything after the first four digits, so any text after the 20 digits
  // also enters it; the length is counted in UTF-16 units.
  return check == Checksum16(Part(header, kCheckDigits, std::u16string_view::npos)) &&
         crc == Crc16(body, 0, kCrcPolyFiles) && count == body.size();
}

// ---------------------------------------------------------------------------
// File text

std::vector<std::u16string> PresetFileLines(std::string_view bytes) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(DecodeCp1252(bytes.substr(start, end - start)));
    // A CR directly followed by LF counts as one break. A final break adds no empty line, but two
    // breaks in a row give an empty line between them.
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

ParsedPresets ParsePresetFile(std::string_view bytes) {
  ParsedPresets p;
  std::vector<std::u16string> lines = PresetFileLines(bytes);
  // An empty file has no header and counts as valid with no records.
  if (lines.empty()) return p;
  const std::u16string header = std::move(lines.front());
  lines.erase(lines.begin());
  // With the magic header, the records are taken without any check.
  if (header == kPresetMagic) {
    p.status = ParsedPresets::Status::Magic;
    p.records = std::move(lines);
  } else if (HeaderMatches(header, lines)) {
    p.records = std::move(lines);
  } else {
    p.status = ParsedPresets::Status::Failed;
  }
  return p;
}

std::string PresetFileBytes(std::vector<std::u16string> records) {
  SortPresets(records);
  std::vector<std::string> encoded;
  std::vector<std::u16string> asRead;
  for (const std::u16string& r : records) {
    encoded.push_back(EncodeCp1252(r));
    asRead.push_back(DecodeCp1252(encoded.back()));
  }
  // Lines are written from encoded, the same bytes asRead was decoded from, so a later load
  // rebuilds exactly the body the header was computed over.
  std::string bytes = EncodeCp1252(PresetHeader(asRead)) + "\r\n";
  for (const std::string& e : encoded) bytes += e + "\r\n";
  return bytes;
}

// ---------------------------------------------------------------------------
// Files

fs::path BadFileName(const fs::path& path) {
  std::error_code ec;
  fs::path candidate = path;
  candidate += ".bad";
  for (int n = 2; fs::exists(candidate, ec) && n <= kMaxBadFiles; ++n) {
    candidate = path;
    candidate += ".bad." + std::to_string(n);
  }
  return candidate;
}

std::optional<std::string> SavePresetFile(const fs::path& path, std::vector<std::u16string> records) {
  return WriteFileAtomically(path, PresetFileBytes(std::move(records)));
}

PresetLoad LoadPresetFile(const fs::path& path) {
  PresetLoad load;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    load.outcome = PresetLoad::Outcome::Created;
    // The new file is empty, which ParsePresetFile accepts as a valid empty list on the next load.
    load.error = WriteFileAtomically(path, {});
    return load;
  }
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    load.outcome = PresetLoad::Outcome::Kept;
    load.error = "cannot be read";
    load.message = u"The network file \"" + FileName(path) +
                   u"\" cannot be read; it is left as it is and the list of networks starts empty.";
    return load;
  }
  ParsedPresets parsed = ParsePresetFile(*bytes);
  switch (parsed.status) {
    case ParsedPresets::Status::Valid:
      load.records = std::move(parsed.records);
      break;
    case ParsedPresets::Status::Magic:
      load.outcome = PresetLoad::Outcome::Sealed;
      load.records = std::move(parsed.records);
      SortPresets(load.records);
      // The records stay loaded even when this save fails; the failure is left in error.
      load.error = SavePresetFile(path, load.records);
      break;
    case ParsedPresets::Status::Failed: {
      // Kept aside, so that the next save cannot overwrite the installer's
      // presets with an empty list.
      const fs::path bad = BadFileName(path);
      fs::rename(path, bad, ec);
      if (!ec) {
        load.outcome = PresetLoad::Outcome::SetAside;
        load.badPath = bad;
        load.message = u"The network file \"" + FileName(path) + u"\" failed its check; it was kept as \"" +
                       FileName(bad) + u"\" and the list of networks starts empty.";
      } else {
        load.outcome = PresetLoad::Outcome::Kept;
        load.error = ec.message();
        load.message = u"The network file \"" + FileName(path) +
                       u"\" failed its check and could not be set aside; it is not overwritten and the list of "
                       u"networks starts empty.";
      }
      break;
    }
  }
  return load;
}

}  // namespace kelvane::network
