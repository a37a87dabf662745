pragma Singleton
import QtQuick

// Scrolls every Flickable around an item by the least amount that shows the item.
QtObject {
    function bring_into_view(item) {
        for (let p = item.parent; p; p = p.parent) {
            if (!(p instanceof Flickable)) continue
            const r = item.mapToItem(p.contentItem, 0, 0, item.width, item.height)
            const top = p.contentY
            const bottom = p.contentY + p.height
            let y = top
            if (r.y + r.height > bottom) y = r.y + r.height - p.height
            if (r.y < y) y = r.y
            const max_y = Math.max(0, p.contentHeight - p.height)
            p.contentY = Math.max(0, Math.min(max_y, y))
        }
    }
}
