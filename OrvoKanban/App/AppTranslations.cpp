/*
 * Turns the process's environment into one language name and installs the Qt translators for it.
 * The environment becomes an ordered list of names, the list is narrowed to a single name, and
 * that name goes to the overload that loads the catalogues. A function-local static there
 * remembers the installed name, so the first successful pass decides for the rest of the process.
 */
#include "AppTranslations.h"

#include "Logging/LoggingCategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString resourceFolder = QStringLiteral(":/i18n/");
const QString catalogue = QStringLiteral("orvo-kanban_");

// "de_DE.UTF-8@euro" -> "de_DE"
QString withoutEncoding(QString name)
{
    // Both marks are tried because either can come alone: "de_DE@euro" has no dot, so only the
    // second pass cuts it.
    for (const QChar mark : { u'.', u'@' }) {
        const qsizetype cut = name.indexOf(mark);
        if (cut >= 0)
            name.truncate(cut);
    }
    return name.trimmed();
}

bool isPlainC(const QString &name)
{
    // Expects a name already through withoutEncoding(), which is how "C.UTF-8" counts as plain C
    // here.
    return name.isEmpty() || name == u"C" || name == u"POSIX";
}

// The candidates one language stands for, most specific first: "de_AT" then "de".
QStringList candidates(const QString &language)
{
    QStringList names { language };
    const qsizetype underscore = language.indexOf(u'_');
    // Greater than zero, so that a name starting with an underscore does not add an empty
    // candidate.
    if (underscore > 0)
        names.append(language.left(underscore));
    return names;
}

bool hasTranslation(const QString &name)
{
    return QFile::exists(resourceFolder + catalogue + name + QStringLiteral(".qm"));
}

// Qt's own texts (its dialogs' buttons, key names) in the language, when the system has them.
void installQtTranslation(QCoreApplication *application, const QString &language)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString catalogueName : { QStringLiteral("qtbase_"), QStringLiteral("qtdeclarative_") }) {
        for (const QString &name : candidates(language)) {
            // A fresh translator for each attempt: the application owns the one that loads, a
            // failed one is deleted at once.
            auto *translator = new QTranslator(application);
            if (translator->load(catalogueName + name, folder)) {
                QCoreApplication::installTranslator(translator);
                break;
            }
            delete translator;
        }
    }
}

} // namespace

QStringList AppTranslations::preferredLanguages(const QProcessEnvironment &environment)
{
    QString messages;
    for (const QString variable :
        { QStringLiteral("LC_ALL"), QStringLiteral("LC_MESSAGES"), QStringLiteral("LANG") }) {
        messages = environment.value(variable);
        if (!messages.isEmpty())
            break;
    }
    messages = withoutEncoding(messages);
    if (isPlainC(messages))
        return { QStringLiteral("en") };
    QStringList languages;
    const QStringList listed = environment.value(QStringLiteral("LANGUAGE")).split(u':', Qt::SkipEmptyParts);
    for (const QString &entry : listed) {
        const QString language = withoutEncoding(entry);
        // Compared after stripping, so "de_DE.UTF-8:de_DE:C" leaves just "de_DE".
        if (!isPlainC(language) && !languages.contains(language))
            languages.append(language);
    }
    if (languages.isEmpty())
        languages.append(messages);
    return languages;
}

QString AppTranslations::chosenLanguage(const QStringList &preferred)
{
    // A language's candidates run out before the next language is tried: with only a "de"
    // catalogue, "de_AT" before "en" gives "de".
    for (const QString &language : preferred) {
        for (const QString &name : candidates(language)) {
            // English is the source language: nothing further down the list beats it.
            if (name == u"en" || hasTranslation(name))
                return name;
        }
    }
    return QStringLiteral("en");
}

QString AppTranslations::install()
{
    return install(chosenLanguage(preferredLanguages(QProcessEnvironment::systemEnvironment())));
}

QString AppTranslations::install(const QString &language)
{
    QCoreApplication *application = QCoreApplication::instance();
    static QString installed;
    // Without an application nothing is remembered, so a call made too early does not block a
    // later one.
    if (!application || !installed.isEmpty())
        return installed;
    auto *translator = new QTranslator(application);
    if (translator->load(catalogue + language, resourceFolder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    if (language != u"en")
        installQtTranslation(application, language);
    qCDebug(lcApp, "texts in %s", qPrintable(language));
    installed = language;
    return installed;
}
