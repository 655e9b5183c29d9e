// The panes' list areas, taken from the one geometry table.

#include "velloran/pane_geometry.hpp"

const PaneRect PaneRects[PaneCount + 1] = {
    PaneGeometries[0].List, PaneGeometries[1].List, PaneGeometries[2].List,
    PaneGeometries[3].List, PaneGeometries[4].List,
};
