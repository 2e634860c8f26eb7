#include "SystemDef.h"

TSystemDef &SystemDef()
{
    static TSystemDef instance;
    return instance;
}
