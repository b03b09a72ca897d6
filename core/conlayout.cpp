/*
 * Translates between a ChargeBox's own orders (the answer to command 33 and its EEPROM record) and
 * the tool's configuration text, driven by the piece tables kTextFromAnswer and kTextFromRecord.
 * TextFrom first checks with SourceEnd that the source reaches the furthest piece, then joins the
 * pieces in table order. AnswerFromConText and RecordFromConText walk the same tables backwards,
 * overwriting a base string piece by piece. FieldOf and SetField reach single fields through the
 * row PlaceOf finds in kConFields.
 */
#include "core/conlayout.h"

#include <algorithm>
#include <span>

#include "core/conversie.h"

namespace kelvane::conlayout {
namespace {

// IntToHexWidth's code for a width of n digits.
std::uint8_t WidthCode(std::size_t digits) { return static_cast<std::uint8_t>(digits - 1); }

// The text's characters of one piece, from its source.
std::string TextPiece(const ConPiece& p, std::string_view source) {
  // Positions in the tables count from 1, so every substring start subtracts 1.
  const std::string_view from = source.substr(p.sourceAt - 1, p.sourceWidth);
  switch (p.coding) {
    case Coding::ZeroExtended:
      // For the answer piece {35, 8, 5, 4} this puts "0000" before the 4 source characters to fill
      // 8.
      return std::string(p.width - p.sourceWidth, '0') + std::string(from);
    case Coding::Tenths:
      // Record E's 00000258 is 600; divided by 10 it gives 60, printed as 0000003C.
      return IntToHexWidth(HexToInt(from) / 10, WidthCode(p.width));
    case Coding::Copy:
    default:
      return std::string(from);
  }
}

// The source's characters of one piece, from the text's.
std::string SourcePiece(const ConPiece& p, std::string_view piece) {
  switch (p.coding) {
    case Coding::ZeroExtended:
      // Keeps only the last sourceWidth characters, dropping the padding that TextPiece added.
      return std::string(piece.substr(piece.size() - p.sourceWidth));
    case Coding::Tenths:
      // Multiplies back to tenths: 0000003C becomes 00000258. A record value that was not a
      // multiple of 10 (605) comes back as 600.
      return IntToHexWidth(HexToInt(piece) * 10, WidthCode(p.sourceWidth));
    case Coding::Copy:
    default:
      return std::string(piece);
  }
}

std::size_t SourceEnd(std::span<const ConPiece> pieces) {
  std::size_t end = 0;
  // The 1-based end of the furthest piece: 86 for the answer table (59 + 28 - 1), 72 for the
  // record table.
  for (const ConPiece& p : pieces) end = std::max(end, p.sourceAt - 1 + p.sourceWidth);
  return end;
}

std::optional<std::string> TextFrom(std::span<const ConPiece> pieces, std::string_view source) {
  if (source.size() < SourceEnd(pieces)) return std::nullopt;
  std::string text;
  for (const ConPiece& p : pieces) text += TextPiece(p, source);  // the pieces are in text order
  return text;
}

}  // namespace

std::optional<std::string> ConTextFromAnswer(std::string_view answer) { return TextFrom(kTextFromAnswer, answer); }

std::optional<std::string> ConTextFromRecord(std::string_view record) { return TextFrom(kTextFromRecord, record); }

std::string AnswerFromConText(std::string_view text, std::string_view previousAnswer) {
  // The base answer is previousAnswer cut to 86 and padded with "0", so positions the text lacks
  // keep their characters.
  std::string answer(previousAnswer.substr(0, kConAnswerLength));
  answer.resize(kConAnswerLength, '0');
  for (const ConPiece& p : kTextFromAnswer) {
    // The pieces run in text order, so once the text ends no later piece can start in it.
    if (text.size() < p.textAt) break;
    // A 72-character text (from a record) carries only the start of the last piece.
    const std::string_view piece = text.substr(p.textAt - 1, p.width);
    // Only a Copy piece may be partial. A 72-character text gives 14 of the last piece's 28
    // characters, which replace answer positions 59-72 and leave 73-86 as they were.
    if (piece.size() < p.width && p.coding != Coding::Copy) break;
    const std::string source = SourcePiece(p, piece);
    answer.replace(p.sourceAt - 1, source.size(), source);
  }
  return answer;
}

std::string RecordFromConText(std::string_view text) {
  // 72 zeros; a piece the text does not reach leaves its zeros, and later pieces are still tried.
  std::string record(2 * kBoxRecordLength, '0');
  for (const ConPiece& p : kTextFromRecord) {
    if (text.size() < p.textAt - 1 + p.width) continue;  // not in the text: the record keeps zeros
    const std::string source = SourcePiece(p, text.substr(p.textAt - 1, p.width));
    record.replace(p.sourceAt - 1, source.size(), source);
  }
  return record;
}

const ConFieldPlace& PlaceOf(ConField field) {
  const auto it = std::find_if(std::begin(kConFields), std::end(kConFields),
                               [field](const ConFieldPlace& p) { return p.field == field; });
  return *it;  // every field has its row
}

std::string_view FieldOf(std::string_view text, ConField field) {
  const ConFieldPlace& p = PlaceOf(field);
  if (text.size() < p.at - 1 + p.width) return {};
  return text.substr(p.at - 1, p.width);
}

bool SetField(std::string& text, ConField field, std::string_view value) {
  const ConFieldPlace& p = PlaceOf(field);
  if (value.size() != p.width || text.size() < p.at - 1 + p.width) return false;
  text.replace(p.at - 1, p.width, value);
  return true;
}

}  // namespace kelvane::conlayout
