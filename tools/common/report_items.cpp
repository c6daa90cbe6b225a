/*
 * Formats one list of report items in two ways, as plain text lines and as a JSON array, both in
 * list order.
 */
#include "report_items.h"

namespace meshpeek::tools {

std::string ReportItemsText(const std::vector<ReportItem>& items) {
  std::string out;
  for (const ReportItem& item : items) {
    out += item.Kind + ": ";
    if (!item.Name.empty()) out += "\"" + item.Name + "\": ";
    out += item.Text + "\n";
  }
  return out;
}

void ReportItemsField(meshpeek::json::JsonOut& j, const std::vector<ReportItem>& items) {
  using namespace meshpeek::json;
  Key(j, "items");
  BeginArray(j, kInline);
  for (const ReportItem& item : items) {
    BeginObject(j, kInline);
    Key(j, "kind");
    Utf8String(j, item.Kind);
    // Unlike the text form, an empty name is still written, so each object has the same keys.
    Key(j, "name");
    Utf8String(j, item.Name);
    Key(j, "text");
    Utf8String(j, item.Text);
    EndObject(j);
  }
  EndArray(j);
}

}  // namespace meshpeek::tools
