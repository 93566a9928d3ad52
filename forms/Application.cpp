/*
 * Converts text between code page 932, path bytes and Qt strings, prepares Qt's fonts,
 * translations and style, and implements the application object. TApplication sends each box and
 * URL request through its TServices functions, which the constructor sets to real Qt message boxes
 * and the desktop URL handler, so a test can replace any one of them. The title is kept as code
 * page 932 bytes and converted only when a box is shown. The help bridge reaches the application
 * through the help event, MessageBox and the active window's handle.
 */
#include "Application.h"

#include "cp932.h"
#include "errors.h"
#include "pathtext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>
#include <QMessageBox>
#include <QWidget>

namespace hg::forms {

QString FromCp932(std::string_view bytes)
{
    // The code page 932 bytes become UTF-8 first, and Qt then decodes that UTF-8 into the QString;
    // ToCp932 takes the same road backwards.
    const std::string utf8 = base::cp932::ToUtf8Lossy(bytes);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string ToCp932(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return base::cp932::FromUtf8Lossy(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::string ToPathBytes(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return base::pathtext::FromUnicode(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString FromPathBytes(std::string_view path)
{
    const std::string utf8 = base::pathtext::ToUnicodeLossy(path);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString ErrorText(const std::exception& error)
{
    // Only an EHanagumoError that carries a path is split up; any other exception, or one without
    // a path, is shown as its what() text with a full stop added.
    const auto* ours = dynamic_cast<const names::EHanagumoError*>(&error);
    if (!ours || !ours->HasPath())
        return FromCp932(TApplication::WithFullStop(error.what()));
    // The path goes through the path-byte conversion and not through code page 932, so a file name
    // with characters code page 932 lacks still shows as it is; the full stop is added only after
    // the text that follows the path.
    return FromCp932(ours->Before()) + FromPathBytes(ours->Path()) +
           FromCp932(TApplication::WithFullStop(ours->After()));
}

namespace {

// Buttons of message boxes and dialogs show their text only, as on the desktop the tool
// comes from.
class TNoButtonIconsStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Only the icons of dialog button boxes are switched off; every other hint comes from the
        // underlying style.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void InstallDesktopLook(QApplication& app)
{
    // Windows lists the two faces under their Japanese names on a Japanese system and under
    // their English ones elsewhere; IPA Gothic has their metrics where neither exists.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), {QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    // The tool speaks Japanese whatever the desktop's language: so do Qt's stock texts.
    auto* translator = new QTranslator(&app);
    // Looks for Qt's qtbase translation for Japanese in Japan in Qt's translations folder; the
    // translator is a child of app, so once installed it lives as long as the application.
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator; // without Qt's translations the stock texts stay English
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new TNoButtonIconsStyle);
}

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    // With OK as both the escape and the default button, Enter and Esc each close the box through
    // OK.
    box.setEscapeButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

TApplication::TApplication()
{
    services_.plainMessage = [](const QString& caption, const QString& text) {
        ShowBox(QMessageBox::NoIcon, caption, text);
    };
    services_.errorBox = [](const QString& caption, const QString& text) {
        ShowBox(QMessageBox::Critical, caption, text);
    };
    services_.messageBox = [](const QString& text, const QString& caption, unsigned flags) {
        // Only the icon bits of flags are read: a masked value of 16 gives the error icon and any
        // other value gives no icon; the box has a single OK button whatever else flags ask for.
        const auto icon = (flags & 0xF0u) == 0x10u ? QMessageBox::Critical : QMessageBox::NoIcon;
        ShowBox(icon, caption, text);
        return 1; // IDOK
    };
    // Returns whether the desktop could open the URL.
    services_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void TApplication::SetTitle(std::string cp932Title)
{
    // Kept here only: as Qt's display name it would be appended to every window's caption.
    title_ = std::move(cp932Title);
}

std::string TApplication::ExeName() const { return ToPathBytes(QCoreApplication::applicationFilePath()); }

std::string TApplication::ExeDir() const
{
    // A non-empty override from SetExeDirForTesting wins; otherwise the directory part of the
    // executable's own path is returned.
    if (!exeDirOverride_.empty())
        return exeDirOverride_;
    const std::string exe = ExeName();
    return std::string(base::pathtext::SplitPath(exe).directory);
}

void TApplication::SetExeDirForTesting(std::string dir) { exeDirOverride_ = std::move(dir); }

void TApplication::ShowMessage(const std::string& cp932Text)
{
    services_.plainMessage(FromCp932(title_), FromCp932(cp932Text));
}

std::string TApplication::WithFullStop(std::string message)
{
    // The last byte is compared as unsigned: "Error" ends in 'r', above '.', and becomes "Error.";
    // "Done." and "Stop!" ('!' lies below '.') stay as they are, and an empty message stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

void TApplication::ShowException(const std::string& cp932Message)
{
    services_.errorBox(FromCp932(title_), FromCp932(WithFullStop(cp932Message)));
}

void TApplication::ShowException(const std::exception& error) { services_.errorBox(FromCp932(title_), ErrorText(error)); }

bool TApplication::HelpCommand(std::uint16_t command, std::int32_t data)
{
    // callHelp starts true; the handler clears it to say it has dealt with the request, and only
    // then is the handler's result returned. With no handler, or when callHelp stays true, the
    // answer is false.
    bool callHelp = true;
    bool result = false;
    if (onHelp_)
        result = onHelp_(command, data, callHelp);
    if (!callHelp)
        return result;
    return false; // no help handling of our own beyond the bridge
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return services_.messageBox(FromCp932(text), FromCp932(caption), flags);
}

help::TWindowHandle TApplication::ActiveFormWindow() const
{
    QWidget* active = QApplication::activeWindow();
    // With no active window the handle is 0.
    return active ? static_cast<help::TWindowHandle>(active->winId()) : 0;
}

} // namespace hg::forms
