// Shared set-up of the window tests: the fonts, a recorder in place of the modal boxes, and
// table files written into a folder that stands for the executable's directory.
#pragma once

#include "Application.h"
#include "cds.h"
#include "cp932.h"
#include "file.h"

#include <QApplication>
#include <QFont>
#include <QRect>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <string_view>
#include <vector>

namespace hg::test {

// The fonts, Qt's Japanese texts and the style, as the tool's start-up installs them.
inline void UseWindowFonts()
{
    static bool installed = false;
    if (!installed)
        forms::InstallDesktopLook(*qApp);
    installed = true;
}

// What the modal boxes would have shown.
struct TBoxRecorder {
    QStringList plain;
    QStringList errors;
    QStringList captions;

    void Install(forms::TApplication& application)
    {
        auto& services = application.Services();
        services.plainMessage = [this](const QString& caption, const QString& text) {
            captions << caption;
            plain << text;
        };
        services.errorBox = [this](const QString& caption, const QString& text) {
            captions << caption;
            errors << text;
        };
    }
    void Clear()
    {
        plain.clear();
        errors.clear();
        captions.clear();
    }
};

// What is wrong with a window's layout, one line per fault: a control that reaches outside its
// parent, two controls that cover each other by more than the one pixel that adjoining controls
// share, and a control that lies partly on a background (a panel or frame that controls are
// placed on: they must lie wholly on it, and above it). Hidden controls do not count.
inline QStringList LayoutFaults(const QWidget* window, const QList<const QWidget*>& backgrounds)
{
    QStringList faults;
    auto name = [](const QWidget* w) { return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(); };
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (const QWidget* control : all) {
        if (!control->isVisibleTo(window) || control->isWindow())
            continue;
        if (!control->parentWidget()->rect().contains(control->geometry()))
            faults << name(control) + " reaches outside " + name(control->parentWidget());
    }
    for (const QWidget* parent : QList<const QWidget*>{window} + QList<const QWidget*>(all.begin(), all.end())) {
        QList<const QWidget*> siblings;
        for (const QObject* child : parent->children())
            if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisibleTo(window) &&
                !static_cast<const QWidget*>(child)->isWindow())
                siblings << static_cast<const QWidget*>(child);
        for (qsizetype i = 0; i < siblings.size(); ++i)
            for (qsizetype j = i + 1; j < siblings.size(); ++j) {
                const QWidget* lower = siblings[i]; // earlier children lie below later ones
                const QWidget* upper = siblings[j];
                const QRect common = lower->geometry() & upper->geometry();
                if (common.width() <= 1 || common.height() <= 1)
                    continue;
                if (backgrounds.contains(lower) && !backgrounds.contains(upper)) {
                    if (!lower->geometry().contains(upper->geometry()))
                        faults << name(upper) + " lies partly on " + name(lower);
                } else if (backgrounds.contains(upper) && !backgrounds.contains(lower)) {
                    faults << name(upper) + " covers " + name(lower);
                } else {
                    faults << name(lower) + " and " + name(upper) + " overlap";
                }
            }
    }
    return faults;
}

inline cds::TFieldDef Field(const char* utf8Name, cds::TFieldKind kind = cds::TFieldKind::String)
{
    cds::TFieldDef field;
    field.name = base::cp932::FromUtf8(utf8Name);
    field.kind = kind;
    field.width = kind == cds::TFieldKind::String ? 20 : 4;
    return field;
}

// Written through the base layer's file calls, which take the path as the platform's path bytes
// (UTF-16 at the system call on Windows), so that any folder name works.
inline void WriteTable(const QString& path, const cds::TTableData& table)
{
    const std::vector<std::uint8_t> bytes = cds::WriteBinary(table);
    const int error = base::WriteWholeFile(
        forms::ToPathBytes(path), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (error != 0)
        qFatal("cannot write %s (error %d)", qPrintable(path), error);
}

// Surnames "S<i>"/"Sy<i>" and given names "G<i>"/"Gy<i>".
inline cds::TTableData NumberedTable(const char* kanjiField, const char* readingField, const char* prefix, int count)
{
    cds::TTableData table;
    table.fields = {Field(kanjiField), Field(readingField)};
    for (int i = 0; i < count; ++i)
        table.rows.push_back({prefix + std::to_string(i), std::string(prefix) + "y" + std::to_string(i)});
    return table;
}

} // namespace hg::test
