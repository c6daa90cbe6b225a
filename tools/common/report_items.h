// What a conversion tells beside its counts: one item per thing it dropped,
// approximated or found worth saying, and the one way every tool writes
// them, as lines for standard error and as a JSON array.
#pragma once

#include <string>
#include <vector>

#include "json_out.h"

namespace meshpeek::tools {

struct ReportItem {
  std::string Kind;  // a short word: "not-held", "faces-left-out", "texture-not-found", ...
  std::string Name;  // the record it concerns (UTF-8), may be empty
  std::string Text;  // one line of English
};

// The items as lines `KIND: "NAME": TEXT` (`KIND: TEXT` when the name is
// empty), each ending in a line end.
std::string ReportItemsText(const std::vector<ReportItem>& items);

// The member "items" of the open object: an inline array of
// {"kind", "name", "text"} objects, in the items' order.
void ReportItemsField(meshpeek::json::JsonOut& j, const std::vector<ReportItem>& items);

}  // namespace meshpeek::tools
