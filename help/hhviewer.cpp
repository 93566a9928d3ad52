/*
 * Shows pages and text popups of a .chm file in Qt widgets, as the IHelpViewer used outside
 * Windows. ShowTopic, ShowContext and ShowPopup each split the location, get the TChmFile through
 * OpenFile (which keeps the last opened file and reuses it for the same path), find the object,
 * then hand over to Show or PlacePopup. The window and the popup label are created on first use
 * and kept afterwards. THelpWindow passes the shared TChmFile to its TChmBrowser, which serves
 * pages, style sheets and pictures from "chm:" URLs whose path is the object path. Contents items
 * carry the same normalized object path, so MarkInContents can select them by comparing strings.
 */
#include "hhviewer.h"

#include "chmfile.h"
#include "cp932.h"
#include "helpviewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace hg::help {

namespace {

// A failure with its reason, from the viewer's own (UTF-16) text.
THelpResult Failure(const QString& reason)
{
    // THelpResult carries code page 932, so the UTF-16 reason goes to UTF-8 first and then to code
    // page 932; characters that code page lacks are lost.
    const QByteArray utf8 = reason.toUtf8();
    return THelpResult::Failed(base::cp932::FromUtf8Lossy(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

// The bytes go through UTF-8 to reach QString, because the cp932 helpers only convert to and from
// UTF-8.
QString FromCp932Bytes(std::string_view bytes)
{
    const std::string utf8 = base::cp932::ToUtf8Lossy(bytes);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Utf8 breaks out to the return after the switch, so any value not handled in the switch is also
// read as UTF-8.
QString Decode(std::string_view bytes, TCharset charset)
{
    switch (charset) {
    case TCharset::Cp932: return FromCp932Bytes(bytes);
    case TCharset::Latin1: return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    case TCharset::Utf8: break;
    }
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Text of the file itself (title, contents names): in the file's language.
QString DecodeForFile(std::string_view bytes, const TChmFile& file)
{
    // The charset is detected on these bytes themselves; a title or contents name has no <meta>,
    // so the file's LCID decides first (0x0411 gives code page 932), then UTF-8 validity, then
    // Latin-1.
    return Decode(bytes, DetectCharset(bytes, file.System().lcid));
}

// A help file's path is the file system's bytes already (UTF-8 here); shown as it is.
QString PathForDisplay(std::string_view path) { return QString::fromUtf8(path.data(), qsizetype(path.size())); }

// Only scheme and path are set, e.g. "/dir/page.htm" gives "chm:/dir/page.htm", so relative links
// resolved against it keep the object's directory.
QUrl TopicUrl(const std::string& objectPath)
{
    QUrl url;
    url.setScheme(QStringLiteral("chm"));
    url.setPath(QString::fromUtf8(objectPath.data(), qsizetype(objectPath.size())));
    return url;
}

// NormalizeObjectPath turns "..", "." and "\" in the URL path into a single object path that
// TChmFile can look up.
std::string ObjectPath(const QUrl& url)
{
    const QByteArray path = url.path().toUtf8();
    return NormalizeObjectPath(std::string_view(path.constData(), size_t(path.size())));
}

// "ms-its:x.chm::/page.htm" and "mk:@MSITStore:x.chm::/page.htm" name a page of a .chm; only
// pages of the open file are followed.
std::optional<std::string> ItsTopic(const QUrl& url)
{
    // Everything after the first "::" is the topic and the file name before it is ignored; Follow
    // then requires that object to exist in the open file. A URL without "::" gives nothing.
    const QString text = url.toString();
    const qsizetype at = text.indexOf(QStringLiteral("::"));
    if (at < 0)
        return std::nullopt;
    const QByteArray topic = text.mid(at + 2).toUtf8();
    return NormalizeObjectPath(std::string_view(topic.constData(), size_t(topic.size())));
}

// Workaround: Qt's HTML import (seen in Qt 6.4) collapses U+3000, the ideographic space, like an
// ASCII blank, so "山田　花子" would show as "山田 花子". Runs of it in text (outside tags) are
// wrapped in a span that keeps white space as it is.
QString KeepIdeographicSpaces(const QString& html)
{
    // Text without U+3000 is returned unchanged, which avoids the copy for most pages.
    static const QChar kIdeographicSpace(0x3000);
    if (!html.contains(kIdeographicSpace))
        return html;
    QString out;
    out.reserve(html.size() + 64);
    bool inTag = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        if (inTag || c != kIdeographicSpace) {
            out += c;
            continue;
        }
        qsizetype end = i;
        while (end < html.size() && html.at(end) == kIdeographicSpace)
            ++end;
        out += QLatin1String("<span style=\"white-space:pre\">") + html.mid(i, end - i) + QLatin1String("</span>");
        i = end - 1;
    }
    return out;
}

// The page area: reads pages, style sheets and pictures from the open .chm.
class TChmBrowser final : public QTextBrowser {
public:
    explicit TChmBrowser(QWidget* parent) : QTextBrowser(parent) {}

    // Setting the same file keeps the page and history; a new file clears both, so back and
    // forward never reach a page of the previous file.
    void SetFile(std::shared_ptr<TChmFile> file)
    {
        if (file == file_)
            return;
        file_ = std::move(file);
        clear();
        clearHistory();
    }
    const std::shared_ptr<TChmFile>& File() const { return file_; }

    QVariant loadResource(int type, const QUrl& name) override
    {
        // Relative names such as "img/a.gif" are resolved against the page shown. Any other
        // scheme, or a missing object, yields an empty QVariant.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (!file_ || url.scheme() != QLatin1String("chm"))
            return {};
        const auto bytes = file_->Read(ObjectPath(url));
        if (!bytes)
            return {};
        // HTML is decoded and gets its ideographic spaces kept, style sheets and Markdown are only
        // decoded, and anything else (pictures) goes out as raw bytes.
        if (type == QTextDocument::HtmlResource)
            return KeepIdeographicSpaces(DecodeForFile(*bytes, *file_));
        if (type == QTextDocument::StyleSheetResource || type == QTextDocument::MarkdownResource)
            return DecodeForFile(*bytes, *file_);
        return QByteArray(bytes->data(), qsizetype(bytes->size()));
    }

private:
    std::shared_ptr<TChmFile> file_;
};

} // namespace

// The viewer window: the contents tree on the left, the page on the right.
class THelpWindow final : public QWidget {
public:
    // openExternal_ refers to the viewer's member, so the window must not outlive its
    // THtmlHelpViewer, and a handler changed after the window exists still applies.
    explicit THelpWindow(std::function<bool(const QUrl&)>& openExternal)
        : QWidget(nullptr, Qt::Window), openExternal_(openExternal)
    {
        setObjectName(QStringLiteral("HelpViewer"));
        setAttribute(Qt::WA_QuitOnClose, false); // the application ends with its main window
        resize(780, 540);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* splitter = new QSplitter(this);
        contents_ = new QTreeWidget(splitter);
        contents_->setObjectName(QStringLiteral("HelpContents"));
        contents_->setHeaderHidden(true);
        browser_ = new TChmBrowser(splitter);
        browser_->setObjectName(QStringLiteral("HelpPage"));
        // The browser does not follow links itself; every click goes through anchorClicked to
        // Follow, which decides between the open file and the outside.
        browser_->setOpenLinks(false);
        splitter->addWidget(contents_);
        splitter->addWidget(browser_);
        splitter->setStretchFactor(1, 1);
        // Together the two widths match the window's width of 780.
        splitter->setSizes({220, 560});
        layout->addWidget(splitter);

        QObject::connect(browser_, &QTextBrowser::anchorClicked, browser_, [this](const QUrl& url) { Follow(url); });
        // Clicks and Enter only: the current item also changes when the tree is filled or
        // gets the focus, and that must not replace the topic asked for.
        auto open = [this](QTreeWidgetItem* item) {
            // A heading without a page has no item data, so clicking it opens nothing. A local
            // such as "/dir/page.htm" is a relative URL, and Follow resolves it against the
            // current "chm:" source.
            const QString local = item ? item->data(0, Qt::UserRole).toString() : QString();
            if (!local.isEmpty())
                Follow(QUrl(local));
        };
        QObject::connect(contents_, &QTreeWidget::itemClicked, contents_, open);
        QObject::connect(contents_, &QTreeWidget::itemActivated, contents_, open);
    }

    // The contents tree and the title are rebuilt only when the file changes. A topic equal to the
    // current source is reloaded rather than set again; the title falls back to "HTML ヘルプ".
    void Show(const std::shared_ptr<TChmFile>& file, const std::string& topic)
    {
        if (file != browser_->File()) {
            browser_->SetFile(file);
            FillContents(*file);
            const QString title = DecodeForFile(file->System().title, *file);
            setWindowTitle(title.isEmpty() ? QString::fromUtf8("HTML ヘルプ") : title);
        }
        const QUrl url = TopicUrl(topic);
        if (browser_->source() == url)
            browser_->reload();
        else
            browser_->setSource(url, QTextDocument::HtmlResource);
        MarkInContents(QString::fromUtf8(topic.c_str()));
    }

    // The path of the source, without any fragment.
    QString CurrentTopic() const { return browser_->source().path(); }

private:
    // A link inside the file stays here; one to the web or a mail address goes out.
    void Follow(const QUrl& url)
    {
        // Without an open file, links do nothing.
        const auto& file = browser_->File();
        if (!file)
            return;
        const QString scheme = url.scheme().toLower();
        std::optional<std::string> topic;
        if (url.isRelative())
            topic = ObjectPath(browser_->source().resolved(url));
        else if (scheme == QLatin1String("chm"))
            topic = ObjectPath(url);
        else if (scheme == QLatin1String("ms-its") || scheme == QLatin1String("mk") || scheme == QLatin1String("its"))
            topic = ItsTopic(url);
        else {
            // Other schemes (http, mailto, ...) go to openExternal_ when one is set; its result is
            // ignored.
            if (openExternal_)
                openExternal_(url);
            return;
        }
        // Links to objects missing from the file are dropped silently and the page stays.
        if (!topic || !file->Exists(*topic))
            return;
        QUrl target = TopicUrl(*topic);
        // The fragment of the link is carried over, so "page.htm#sec" keeps "#sec" in the new
        // source.
        const QUrl resolved = url.isRelative() ? browser_->source().resolved(url) : url;
        target.setFragment(resolved.fragment());
        browser_->setSource(target, QTextDocument::HtmlResource);
        MarkInContents(QString::fromUtf8(topic->c_str()));
    }

    // Selects the contents entry of the page shown, if it has one.
    void MarkInContents(const QString& topic)
    {
        // The first match in the tree's depth-first order wins; with no match the selection stays
        // where it was.
        for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == topic) {
                contents_->setCurrentItem(*it);
                return;
            }
        }
    }

    void FillContents(const TChmFile& file)
    {
        contents_->clear();
        // parents holds the last item at each depth, so an entry of level n hangs from
        // parents[n-1]. Levels 0, 1, 1, 0, 2: the second and third entries hang from the first,
        // the fourth is top level, and the fifth is skipped because its level exceeds the depth of
        // one that is open.
        std::vector<QTreeWidgetItem*> parents;
        for (const auto& entry : file.Contents()) {
            const auto level = std::size_t(entry.level);
            if (level > parents.size())
                continue; // a level skipped in the file: the entry has no parent to hang from
            parents.resize(level);
            auto* item = parents.empty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
            item->setText(0, DecodeForFile(entry.name, file));
            if (!entry.local.empty())
                item->setData(0, Qt::UserRole, QString::fromUtf8(NormalizeObjectPath(entry.local).c_str()));
            parents.push_back(item);
        }
        contents_->expandAll();
        // A file without contents shows only the page area.
        contents_->setVisible(contents_->topLevelItemCount() > 0);
    }

    std::function<bool(const QUrl&)>& openExternal_;
    QTreeWidget* contents_;
    TChmBrowser* browser_;
};

// By default, outside links go to the desktop's handler for their scheme.
THtmlHelpViewer::THtmlHelpViewer() : openExternal([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

THtmlHelpViewer::~THtmlHelpViewer() = default;

QWidget* THtmlHelpViewer::Window() const { return window_.get(); }
QLabel* THtmlHelpViewer::Popup() const { return popup_.get(); }
QString THtmlHelpViewer::CurrentTopic() const { return window_ ? window_->CurrentTopic() : QString(); }

// failure is written only when nothing is returned. A newly opened file replaces file_; the
// browser keeps its own shared pointer to the one it shows.
std::shared_ptr<TChmFile> THtmlHelpViewer::OpenFile(const std::string& path, THelpResult& failure)
{
    if (path.empty()) {
        failure = Failure(QString::fromUtf8("ヘルプファイルが指定されていません"));
        return nullptr;
    }
    if (file_ && file_->Path() == path)
        return file_;
    std::shared_ptr<TChmFile> opened = TChmFile::Open(path);
    if (!opened) {
        failure = Failure(QString::fromUtf8("ヘルプファイル '%1' を開けません").arg(PathForDisplay(path)));
        return nullptr;
    }
    file_ = opened;
    return opened;
}

// Without a topic the file's default is shown; a named topic that ResolveTopic cannot find becomes
// empty and fails the same way as a file with no page.
THelpResult THtmlHelpViewer::ShowTopic(const std::string& file)
{
    const THelpLocation location = SplitHelpLocation(file);
    THelpResult failure;
    const auto chmFile = OpenFile(location.file, failure);
    if (!chmFile)
        return failure;
    const std::string topic =
        location.topic.empty() ? chmFile->DefaultTopic() : chmFile->ResolveTopic(location.topic).value_or("");
    if (topic.empty())
        return Failure(QString::fromUtf8("トピックが見つかりません"));
    return Show(chmFile, topic);
}

THelpResult THtmlHelpViewer::ShowContext(const std::string& file, std::uint32_t context)
{
    const THelpLocation location = SplitHelpLocation(file);
    THelpResult failure;
    const auto chmFile = OpenFile(location.file, failure);
    if (!chmFile)
        return failure;
    const auto topic = chmFile->TopicForContext(context);
    if (!topic)
        return Failure(QString::fromUtf8("トピックが見つかりません"));
    return Show(chmFile, *topic);
}

THelpResult THtmlHelpViewer::Show(const std::shared_ptr<TChmFile>& chmFile, const std::string& topic)
{
    if (!window_)
        window_ = std::make_unique<THelpWindow>(openExternal);
    window_->Show(chmFile, topic);
    window_->show();
    window_->raise();
    window_->activateWindow();
    return THelpResult::Shown();
}

THelpResult THtmlHelpViewer::ShowPopup(const std::string& source, std::uint32_t id, THelpPoint at, TWindowHandle)
{
    const THelpLocation location = SplitHelpLocation(source);
    THelpResult failure;
    const auto chmFile = OpenFile(location.file, failure);
    if (!chmFile)
        return failure;
    // A source without "::" reads the popup entry from "/cshelp.txt".
    const auto entry = chmFile->PopupText(location.topic.empty() ? "/cshelp.txt" : location.topic, id);
    if (!entry)
        return Failure(QString::fromUtf8("トピックが見つかりません"));
    PlacePopup(DecodeForFile(*entry, *chmFile), at);
    return THelpResult::Shown();
}

void THtmlHelpViewer::PlacePopup(const QString& text, THelpPoint at)
{
    if (!popup_) {
        // Qt::Popup makes the label close on a click outside it; it is created once and reused for
        // later popups.
        popup_ = std::make_unique<QLabel>(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        popup_->setObjectName(QStringLiteral("HelpPopup"));
        popup_->setAttribute(Qt::WA_QuitOnClose, false);
        popup_->setWordWrap(true);
        popup_->setMargin(6);
        popup_->setFrameStyle(QFrame::Box | QFrame::Plain);
        popup_->setAutoFillBackground(true);
        popup_->setBackgroundRole(QPalette::ToolTipBase);
        popup_->setForegroundRole(QPalette::ToolTipText);
        popup_->setMaximumWidth(360);
    }
    popup_->setText(text);
    popup_->adjustSize();
    // `at` is the popup's top centre; the popup stays on the screen that holds it.
    const QPoint anchor(at.x, at.y);
    QPoint topLeft(anchor.x() - popup_->width() / 2, anchor.y());
    // screenAt gives null for a point off every screen; the primary screen is used then.
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // std::max keeps the upper bound at or above the lower one for a popup wider than the
        // screen. With the anchor at x=100 and a width of 300, the left edge would be -50 and is
        // moved to the screen's left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - popup_->width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - popup_->height())));
    }
    popup_->move(topLeft);
    popup_->show();
}

// Both are hidden, not destroyed, so the next request reuses the window with its file and history.
void THtmlHelpViewer::CloseAll()
{
    if (window_)
        window_->hide();
    if (popup_)
        popup_->hide();
}

std::unique_ptr<IHelpViewer> CreateHtmlHelpViewer() { return std::make_unique<THtmlHelpViewer>(); }

} // namespace hg::help
