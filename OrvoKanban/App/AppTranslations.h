#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The program's texts in the desktop's language: our own translation, compiled
// into the resources, and Qt's for its own dialogs and shortcuts when the
// system has it. English needs only its plural forms, from an English
// translation of the counted texts.
class AppTranslations {
public:
    // The languages the user asked for, most wanted first, read from the
    // environment as gettext reads it: LANGUAGE, a list, unless the messages'
    // locale (LC_ALL, else LC_MESSAGES, else LANG) is C or POSIX or unset, in
    // which case English; else that locale. Encodings and modifiers dropped
    // ("de_DE.UTF-8@euro" is "de_DE").
    [[nodiscard]] static QStringList preferredLanguages(const QProcessEnvironment &environment);

    // The first of the languages with a translation of ours, "en" when none has.
    [[nodiscard]] static QString chosenLanguage(const QStringList &preferred);

    // Installs the translators for the process's environment on the
    // application; later calls do nothing. Returns the chosen language.
    static QString install();
    // The same for one language ("en", "de"), whatever the environment says:
    // for tests that read the texts of one language.
    static QString install(const QString &language);
};
