#include "reverse/iga_keyword/KeywordCards.h"

namespace mhns {

void g_WriteKeywordHeader(KeywordText& text, bool shellFile) {
  text.Line("$# LS-DYNA Keyword file created by Velmora");
  text.Line(shellFile ? "*KEYWORD  " : "*KEYWORD");
}

void g_WritePartCard(KeywordText& text, const std::string& title, long partId, long sectionId, long materialId,
                     bool withTitles) {
  text.Line("*PART");
  if (withTitles) text.Line("$#                                                                         title");
  text.Line(std::string_view(title).substr(0, kKeywordTitleLength));
  if (withTitles) text.Titles({"pid", "secid", "mid", "eosid", "hgid", "grav", "adpopt", "tmid"});
  text.Integer(partId).Integer(sectionId).Integer(materialId);
  for (int k = 0; k < 5; ++k) text.Integer(0);
  text.EndLine();
}

}  // namespace mhns
