// The C functions of the sibling module that registers an extra-information class of its own: a text, saved
// as a u32 length and its bytes.
#pragma once

#include "qzocore/extra_info.h"

QZ_BEGIN_C

/// Registers, or revokes, the class with the library's registrar; the result of the registrar.
typedef HRESULT (*SiblingInfoRegisterFunction)(void);
/// The module's class id.
typedef const GUID* (*SiblingInfoClassFunction)(void);
/// The objects of the class that are alive.
typedef int32_t (*SiblingInfoCountFunction)(void);
/// Sets, or reads, the text of an object of the class.
typedef void (*SiblingInfoSetTextFunction)(IImageExtraInfo* object, const char* text);
typedef const char* (*SiblingInfoTextFunction)(IImageExtraInfo* object);
/// The image that the object was last told it belongs to.
typedef Image* (*SiblingInfoOwnerFunction)(IImageExtraInfo* object);

QZ_END_C
