#include "reverse/iga_keyword/KeywordCards.h"

#include <algorithm>

namespace mhns {

void g_WriteKeywordHeader(KeywordText& text, bool shellFile) {
  text.Line("$# LS-DYNA Keyword file created by Velmora");
  text.Line(shellFile ? "*KEYWORD  " : "*KEYWORD");
}

void g_WritePartCard(KeywordText& text, const std::string& title, long partId, long sectionId, long materialId,
                     bool withTitles) {
  text.Line("*PART");
  if (withTitles) text.Line("$#                                                                         title");
  // The title is one line of data: a line break in it would end the card, and a first "*" or "$" would make the line a
  // keyword or a comment. Breaks become blanks, and such a title is moved right by one blank, which readers trim.
  std::string line(std::string_view(title).substr(0, kKeywordTitleLength));
  std::ranges::replace_if(
      line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  if (line.starts_with('*') || line.starts_with('$')) line.insert(0, 1, ' ');
  text.Line(std::string_view(line).substr(0, kKeywordTitleLength));
  if (withTitles) text.Titles({"pid", "secid", "mid", "eosid", "hgid", "grav", "adpopt", "tmid"});
  text.Integer(partId).Integer(sectionId).Integer(materialId);
  for (int k = 0; k < 5; ++k) text.Integer(0);
  text.EndLine();
}

}  // namespace mhns
