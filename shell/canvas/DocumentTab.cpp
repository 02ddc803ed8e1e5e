#include "shell/canvas/DocumentTab.h"

namespace ormolite::shell {

std::shared_ptr<DocumentHistory> DocumentTab::NewHistory() {
    return std::make_shared<DocumentHistory>(HistoryEntries, HistoryBytes, true);
}

int32_t DocumentTabs::IndexOfReference(std::span<const DocumentTabPtr> tabs, const DocumentTab* tab) noexcept {
    if (!tab) return -1;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].get() == tab) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace ormolite::shell
