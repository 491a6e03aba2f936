// The installable components, one bit each, as the install script's sections and the
// destination dialog's check boxes know them.
#pragma once

#include <cstdint>

enum : uint8_t {
    COMPONENT_VIEWER = 0x01,
    COMPONENT_SAMPLE_ART = 0x02,
    COMPONENT_README = 0x04,
    COMPONENT_HELP = 0x08,
    COMPONENT_TYX_FILES = 0x10,
    COMPONENT_PRINT_DRIVER = 0x20,
    COMPONENT_SEARCH = 0x40,
};
