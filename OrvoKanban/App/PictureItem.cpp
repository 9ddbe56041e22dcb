#include "PictureItem.h"

#include <QQuickWindow>
#include <QSGImageNode>

PictureItem::PictureItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PictureItem::setImage(const QImage &image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_imageChanged = true;
    setImplicitSize(m_image.width(), m_image.height());
    update();
    Q_EMIT imageChanged();
}

QSGNode *PictureItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Runs while the main thread waits, so reading the picture here is safe.
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (m_imageChanged || m_image.isNull()) {
        delete node; // with the old picture's texture, which it owns
        node = nullptr;
    }
    m_imageChanged = false;
    if (m_image.isNull())
        return nullptr;

    if (!node) {
        QQuickWindow::CreateTextureOptions options = QQuickWindow::TextureHasMipmaps;
        if (!m_image.hasAlphaChannel())
            options |= QQuickWindow::TextureIsOpaque;
        QSGTexture *texture = window()->createTextureFromImage(m_image, options);
        if (!texture)
            return nullptr;
        node = window()->createImageNode();
        node->setTexture(texture);
        node->setOwnsTexture(true);
    }
    // A picture fitted into a small area is shrunk a lot: mipmaps keep it smooth.
    const auto filtering = smooth() ? QSGTexture::Linear : QSGTexture::Nearest;
    node->setFiltering(filtering);
    node->setMipmapFiltering(filtering);
    node->setRect(boundingRect());
    return node;
}
