// Whether a type manager is on the machine, whether it runs, and which version it is: the
// installation of the type manager takes a different road for each answer.
#pragma once

#include <cstdint>

// Detection results, in the order the type-manager installation uses.
enum : int16_t {
    TYX_ABSENT = 1,        // none installed (or version 0)
    TYX_UNIDENTIFIED = 2,  // installed, version unknown
    TYX_BEFORE_260 = 3,
    TYX_260 = 4,           // 2.60 to 2.99
    TYX_300 = 5,
    TYX_301 = 6,           // the version setup delivers
    TYX_LATER = 7,         // 3.02 and later, 4.x, ...
};

extern int16_t TyxDetectResult;  // the last detection's result
extern int16_t TyxRunning;       // the type manager answered the last detection's first binding
extern int16_t TyxWasRunning;    // it was running when the options step ran
extern uint32_t TyxDriverSize;   // size of its system driver, as last found

// Versions are a major number and a minor number in hundredths: 3.01 is 3 and 1.
int16_t DetectTyx(int16_t* running);
int16_t ClassifyTyxVersion(int major, int minor);
int IsTyxDriverConfigured();  // SYSTEM.INI [boot] SYSTEM.DRV is tyxsys.drv
int ReadTyxIniVersion(int* major, int* minor);
int FindTyxDriver();  // sets TyxDriverSize
int VersionFromDriverSize(int* major, int* minor);

// A TYX.INI version text "M.m": major 1 to 9, minor 0 to 99, both parts present.
int ParseTyxVersion(const char* text, int* major, int* minor);
