// "./" before a folder changes nothing.
#include "./device/WinOutputDev.h"
