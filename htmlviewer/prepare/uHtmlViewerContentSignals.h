// Signal text and signal tokens: the words authors put into class, id, role, aria-label,
// itemprop and itemtype, normalised so that the primary-content rules can compare blocks.
// Pure functions of the tree.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"

class THtmlNode;

// DescendantSignalText adds at most this many elements.
inline constexpr int32_t kSignalTextMaxElements = 48;
// CollectAncestorSignalTokens looks at the node and at most six of its ancestors.
inline constexpr int32_t kSignalAncestorLevels = 7;
// CountCommonSignalTokens counts at most this many.
inline constexpr int32_t kCommonSignalTokenCap = 4;

using THtmlTokenCounts = std::unordered_map<std::u16string, int32_t>;

std::u16string NodeSignalText(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
// The last path segment of every item type URL ("…/NewsArticle" gives "NewsArticle").
std::u16string ExtractItemTypeNames(const TPrimaryContentContext& AContext, const std::u16string& AItemType);
// Tag, role and signal text of an element; empty for anything else.
std::u16string NodeDescriptor(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
bool IsNoiseToken(const TPrimaryContentContext& AContext, std::u16string_view AToken);
bool IsAllDigits(const TPrimaryContentContext& AContext, std::u16string_view AToken);
// Distinct lower-case tokens in order of first occurrence, noise and digits left out.
std::vector<std::u16string> ExtractSignalTokens(const TPrimaryContentContext& AContext, const std::u16string& AText);
// Tokens that two levels of the chain share, then the preferred ancestor words met anywhere.
std::vector<std::u16string> CollectAncestorSignalTokens(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
// " tag role signal … " over the first 48 elements in pre-order down to AMaxDepth; empty when none.
std::u16string DescendantSignalText(const TPrimaryContentContext& AContext, const THtmlNode* ANode, int32_t AMaxDepth);
int32_t CountSharedSignalTokens(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
double SharedTokenBonus(const TPrimaryContentContext& AContext, int32_t ACount);
// Plain substring tests, case-sensitive.
bool TextContainsAny(const TPrimaryContentContext& AContext, std::u16string_view AText,
                     std::initializer_list<std::u16string_view> AWords);
bool IsOnContentPath(const TPrimaryContentContext& AContext, const THtmlNode* ANode);
int32_t CountSharedEditorialWords(const TPrimaryContentContext& AContext, std::u16string_view ATextA,
                                  std::u16string_view ATextB);
int32_t CountCommonSignalTokens(const TPrimaryContentContext& AContext, const std::u16string& ATextA,
                                const std::u16string& ATextB);
bool StringArrayContains(const std::vector<std::u16string>& AItems, std::u16string_view AValue);
void IncrementTokenCount(THtmlTokenCounts& ACounts, const std::u16string& AToken);
