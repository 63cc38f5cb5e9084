/*
 * A function-local static is built on first call, whatever the initialisation order.
 */
#include "ui/RackSkin.h"

ui::RackSkin& ui::skinStore()
{
    static RackSkin skin;
    return skin;
}
