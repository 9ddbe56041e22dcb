#pragma once

#include <QGuiApplication>
#include <QtGlobal>
#include <cstdlib>

// Decoding runs with the application object the program has: some image
// formats (SVG text, say) need its fonts. The platform draws nowhere. Qt's
// image readers warn about every damaged input; the warnings are dropped so
// libFuzzer's own report stays readable, fatal messages still abort.
inline void startImageTarget(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    // Never destroyed: at exit Qt's own statics are gone before a static object's destructor would run.
    static const auto *application = new QGuiApplication(*argc, *argv);
    (void)application;
}
