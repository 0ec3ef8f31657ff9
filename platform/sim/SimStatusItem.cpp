#include "platform/sim/SimStatusItem.h"

#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimRecorder.h"

namespace orsolin::sim {

void SimStatusItem::setButtonImage(const std::string& systemSymbolName, const std::string& accessibilityDescription) {
  if (!hasButton_) {
    recorder_.add(kinds::kStatusItem, {{"change", "image"}, {"ignored", true}},
                  "status item has no button; image ignored");
    return;
  }
  symbol_ = systemSymbolName;
  description_ = accessibilityDescription;
  recorder_.add(
      kinds::kStatusItem,
      {{"change", "image"}, {"symbol", systemSymbolName}, {"description", accessibilityDescription}},
      "status item image: symbol \"" + systemSymbolName + "\", description \"" + accessibilityDescription + "\"");
}

void SimStatusItem::setMenu(std::shared_ptr<platform::Menu> menu) {
  menu_ = std::move(menu);
  recorder_.add(kinds::kStatusItem, {{"change", "menu"}, {"items", menu_ ? menu_->items.size() : 0}},
                menu_ ? "status item menu attached" : "status item menu removed");
}

}  // namespace orsolin::sim
