import QtQuick
import Tarvo

// The place of a page's notice in a scrolled column. The notice is made afresh each time it
// appears and is then scrolled into view, once its geometry is final: the slot has given it its
// width, and the columns around it have placed it and count its height.
Loader {
    id: slot
    // An unloaded Loader keeps its last item's height; hidden, the column leaves no cell and no
    // gap for it. The item is set before `loaded` runs, so the slot is in the layout by then.
    visible: item !== null
    onLoaded: {
        for (let p = slot.parent; p; p = p.parent) {
            if (p instanceof Column) p.forceLayout()
        }
        ViewScroll.bring_into_view(slot.item)
    }
}
