// Profile writes that replace an INI file whole. The profile functions rewrite the file in
// place (Wine truncates it and writes it out again), so a run killed meanwhile can leave
// SYSTEM.INI or TYX.INI cut short, with the user's sections lost for good. Here the change
// goes into a copy made beside the file through the same profile function, and the copy
// then takes the file's place by a rename: a kill leaves the old file or the new one.
#pragma once

// One write as WritePrivateProfileStringA takes it: a null key removes the section, a null
// value the key.
struct ProfileWrite {
    const char* section;
    const char* key;
    const char* value;
};

// The writes, in order, on the file at `path` (a full path), all made on one copy that
// takes the file's place once: nonzero when the file holds every change; on failure the
// file is as it was and no temporary file stays. A section the system keeps in the
// registry is written there directly.
int WriteProfilesReplacing(const ProfileWrite* writes, int count, const char* path);

// One write as above.
int WriteProfileReplacing(const char* section, const char* key, const char* value,
                          const char* path);
