#pragma once

#include <QString>
#include <QStringView>

// Text in the form that makes containment ignore case and diacritics: an
// accented letter matches its plain form.
namespace TextFolding {

[[nodiscard]] QString folded(QStringView text);
[[nodiscard]] bool containsIgnoringCaseAndDiacritics(QStringView text, QStringView query);

} // namespace TextFolding
