/*
 * Answers accessibility queries for a QML item's keys from the text of one of its properties.
 * install() registers factory(), which wraps matching items in ItemWithKeys and returns null for
 * others, leaving them to other factories. The property is read at each query, so a changed text
 * needs no step here.
 */
#include "KeyBindingAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>

namespace {

constexpr const char *property = "accessibleKeyBinding";

class ItemWithKeys : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Accelerator)
            return keys();
        return QAccessibleQuickItem::text(type);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        const QString bound = keys();
        // Without a text, or for actions other than press, Qt Quick's own answer stands.
        if (bound.isEmpty() || actionName != QAccessibleActionInterface::pressAction())
            return QAccessibleQuickItem::keyBindingsForAction(actionName);
        return { bound };
    }

private:
    [[nodiscard]] QString keys() const { return object() ? object()->property(property).toString() : QString(); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Asked once for each class up the object's hierarchy: answered for the
    // most derived one, the QML type that declares the property.
    auto *item = qobject_cast<QQuickItem *>(object);
    // indexOfProperty() finds declared properties only, not dynamic ones set at run time.
    if (!item || className != QLatin1StringView(object->metaObject()->className())
        || object->metaObject()->indexOfProperty(property) < 0)
        return nullptr;
    return new ItemWithKeys(item);
}

} // namespace

void KeyBindingAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}
