#include "PluralForms.h"

#include <QCoreApplication>
#include <cstring>

namespace {

struct Forms {
    const char *plural; // the source text
    const char *singular;
};

constexpr Forms forms[] = {
    { "%n tickets", "%n ticket" },
};

} // namespace

void PluralForms::install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->findChild<PluralForms *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    QCoreApplication::installTranslator(new PluralForms(application));
}

QString PluralForms::translate(const char *, const char *sourceText, const char *, int n) const
{
    if (n != 1 || !sourceText)
        return {};
    for (const Forms &entry : forms) {
        if (std::strcmp(entry.plural, sourceText) == 0)
            return QString::fromUtf8(entry.singular);
    }
    return {};
}
