/*
 * Installs a message handler in front of the existing one: messages recognised by type, category
 * and text end there, and the rest go on to the earlier handler with type and context unchanged.
 */
#include "StartupNoise.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previous = nullptr;

bool isKnownNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("qt.webenginecontext") && type == QtInfoMsg)
        return true;
    if (type == QtWarningMsg && category == QLatin1String("default")) {
        // Qt WebEngine 6.4 registers these value types with its QML module.
        if (message.startsWith(QLatin1String("QWebEngine"))
            && message.endsWith(QLatin1String(" is neither a QObject, nor default- and copy-constructible. "
                                              "You should not use it as a QML type.")))
            return true;
    }
    // Matched on the whole text, whatever its type or category, so a longer message containing
    // this sentence still prints.
    return message == QLatin1String("Sandboxing disabled by user.");
}

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isKnownNoise(type, context, message))
        return;
    if (previous)
        previous(type, context, message);
}

} // namespace

namespace StartupNoise {

void quieten()
{
    // Whoever sets rules wants to see what they turn on.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        return;
    // Meant to run once: a second call would get filter back as the previous handler, which would
    // then call itself.
    previous = qInstallMessageHandler(filter);
}

} // namespace StartupNoise
