// Ids of the program's resources, shared by the resource script and the code (the resource
// compiler reads only the preprocessor's definitions). The page pictures keep the bitmap ids of the
// dialogs (129, 130, 131 and 135, wizard/logic/dialogs.h).
#pragma once

// The application's icon: the lowest id, so Explorer shows it for the program file.
#define STB_IDI_WIZARD 1
