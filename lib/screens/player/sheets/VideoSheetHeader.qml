import QtQuick
import Orbel

// The header of a player sheet: its glyph (or a back arrow when onBack is given), the title
// in bold, and the close button.
BottomSheetHeader {
    iconColor: "#FFFFFF"
    titleColor: "#FFFFFF"
}
