#pragma once

// The cards that both writers write alike.

#include <string>

#include "reverse/IgaLSFileWriter.h"
#include "reverse/iga_keyword/KeywordText.h"

namespace mhns {

inline constexpr int kKeywordTitleLength = 80;
inline constexpr long kNurbsElementForm = 201;

void g_WriteKeywordHeader(KeywordText& text, bool shellFile);
/// *PART with the titles of its lines when `withTitles`.
void g_WritePartCard(KeywordText& text, const std::string& title, long partId, long sectionId, long materialId,
                     bool withTitles);
/// The section id that a writer uses: its own, or the part id for 0.
inline long g_SectionIdOf(std::int32_t sectionId, std::int32_t partId) { return sectionId != 0 ? sectionId : partId; }

}  // namespace mhns
