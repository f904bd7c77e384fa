/* Marlune core rules: one JSON-dispatched entry point. */
#ifndef MARLUNE_H
#define MARLUNE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MARLUNE_BUILDING_SHARED)
#define MARLUNE_API __attribute__((visibility("default")))
#else
#define MARLUNE_API
#endif

/* Runs one core method. `method` is a NUL-terminated UTF-8 name ("track.resolve"); `params` a
 * NUL-terminated JSON text or NULL. Writes 0 or the error code to *code when code is not NULL and
 * returns a newly allocated JSON text (the result, or an error body {"message","code","variant"}),
 * which the caller releases with marlune_free_string. */
MARLUNE_API char *marlune_dispatch(const char *method, const char *params, int32_t *code);

/* Releases an answer of marlune_dispatch; NULL is ignored. */
MARLUNE_API void marlune_free_string(char *answer);

#ifdef __cplusplus
}
#endif

#endif
