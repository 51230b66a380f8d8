#pragma once
// The resource libraries are files a user can damage or replace. The loader maps a library's
// segments straight from the file, so one cut short faults (SIGBUS) on its first touch instead of
// failing: before dlopen, the file is checked to be a complete shared object of this machine.

#include <string>

// Empty when the file at path is a regular file holding an ELF shared object of this machine's
// class, byte order and architecture whose program header table, section header table and every
// segment's file bytes lie inside the file; otherwise the reason, for a message.
std::string CheckSharedLibraryFile(const char* path);
