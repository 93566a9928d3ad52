// The viewer of a build without chmlib: every request fails with a reason, so the bridge tells
// the user why no help appears instead of doing nothing.
#include "helpviewer.h"

#include "cp932.h"

namespace hg::help {

namespace {

class TNoHelpViewer final : public IHelpViewer {
public:
    THelpResult ShowTopic(const std::string&) override { return Unavailable(); }
    THelpResult ShowContext(const std::string&, std::uint32_t) override { return Unavailable(); }
    THelpResult ShowPopup(const std::string&, std::uint32_t, THelpPoint, TWindowHandle) override { return Unavailable(); }

private:
    static THelpResult Unavailable() { return THelpResult::Failed(HG_SJIS("このシステムではヘルプを表示できません")); }
};

} // namespace

std::unique_ptr<IHelpViewer> CreateHtmlHelpViewer() { return std::make_unique<TNoHelpViewer>(); }

} // namespace hg::help
