/* NN_Types.h - basic types of the test runtime for exported C nets. */
#ifndef NN_TYPES_H
#define NN_TYPES_H

#include <stdint.h>

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef float FLOAT32;
typedef double FLOAT64;

#define FALSE 0
#define TRUE 1

#endif
