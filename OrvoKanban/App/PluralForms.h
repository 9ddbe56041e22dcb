#pragma once

#include <QTranslator>

// The English singular of the texts the views count with qsTr("%n …", "", n).
// The source texts are written in the plural; a translation for another
// language supplies its own forms the same way, through Qt's numerus rules.
class PluralForms : public QTranslator {
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    // Installs one translator on the application; later calls do nothing.
    static void install();

    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(
        const char *context, const char *sourceText, const char *disambiguation, int n) const override;
};
