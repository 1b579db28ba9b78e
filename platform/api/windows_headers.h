// The Windows SDK's own declarations of the services Tarvik calls. The Windows-shaped API
// headers include this on Windows in place of their portable declarations, so that every
// record, constant and interface is the system's own.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ole2.h>

// windows.h spells the narrow or wide form of some calls as macros. Tarvik's own classes
// use these names as members (CDialog::MessageBox, CControl::GetWindowText), so the macros
// are withdrawn; Tarvik's Windows code calls the narrow forms by their full names.
#undef MessageBox
#undef GetWindowText
#undef SetWindowText
#undef GetObject
#undef LoadString
#undef DrawText
#undef GetMessage
#undef CreateFont
#undef interface
#undef small
// The dialog templates (resources/dialog_template.h) declare the standard button ids as
// constants of the same values, whichever header comes first.
#undef IDOK
#undef IDCANCEL
