/* The learning library's C interface (interface version 1). Texts are NUL-terminated
   UTF-16; text results return their length in code units and are copied only when it is
   below the capacity; byte results are copied when the capacity holds them. Failures give
   0, -1 or null and leave a message for zl_last_error on the calling thread. */
#pragma once

#include <stdint.h>
#ifdef __cplusplus
#include <cstdint>
using zl_char = char16_t;
extern "C" {
#else
#include <uchar.h>
/* In C++ char16_t is a built-in type; C gets it from uchar.h. */
typedef char16_t zl_char;
#endif

/* Distinct incomplete struct types let the compiler reject a model passed where a store is
   expected, while the contents stay hidden from callers. */
typedef struct zl_store_t* zl_store;
typedef struct zl_model_t* zl_model;
typedef struct zl_features_t* zl_features;

/* Keeps these functions exported even when the library is built with hidden symbol visibility. */
#define ZL_API __attribute__((visibility("default")))

ZL_API int32_t zl_abi(void);
ZL_API int32_t zl_last_error(zl_char* buf, int32_t cap);

/* The directory and file are created when missing. An empty or null password opens the file
   without a key. Release the handle with zl_store_close. */
ZL_API zl_store zl_store_open(const zl_char* path, const zl_char* password, const zl_char* installation);
ZL_API void zl_store_close(zl_store store);
ZL_API int32_t zl_store_get_meta(zl_store store, const zl_char* key, zl_char* buf, int32_t cap);
ZL_API int32_t zl_store_set_meta(zl_store store, const zl_char* key, const zl_char* value);
ZL_API int32_t zl_store_delete_model(zl_store store, const zl_char* name);
/* Examples are stored as hashed indexes, so pass a model with the same dimension as the one that
   will replay them. */
ZL_API int32_t zl_store_add_example(zl_store store, zl_model model, const zl_char* name, const zl_char* label,
                                    zl_features features, const zl_char* source, double weight);
ZL_API int32_t zl_store_example_count(zl_store store, const zl_char* name);
/* Epochs of 0 or below count as one. The model changes in memory only; save it afterwards to keep
   the result. */
ZL_API int32_t zl_store_replay(zl_store store, zl_model model, const zl_char* name, int32_t epochs);
ZL_API int32_t zl_store_clear_examples(zl_store store, const zl_char* name);
ZL_API int32_t zl_store_note(zl_store store, const zl_char* name, const zl_char* label, int32_t corrected);
ZL_API int32_t zl_store_put_doc(zl_store store, const zl_char* kind, const zl_char* key, const uint8_t* data,
                                int32_t len);
/* Call with a null buffer to learn the size, then again with a buffer of at least that many bytes. */
ZL_API int32_t zl_store_get_doc(zl_store store, const zl_char* kind, const zl_char* key, uint8_t* buf, int32_t cap);
ZL_API int32_t zl_store_delete_doc(zl_store store, const zl_char* kind, const zl_char* key);
/* Keys come sorted and joined by line feeds, without one at the end. */
ZL_API int32_t zl_store_list_docs(zl_store store, const zl_char* kind, zl_char* buf, int32_t cap);

/* Makes a linear model without a hidden layer. Each model handle, however it was obtained, is
   released with zl_model_free. */
ZL_API zl_model zl_model_create(int32_t dimension);
ZL_API zl_model zl_model_create_net(int32_t dimension, int32_t hidden);
ZL_API int32_t zl_model_hidden(zl_model model);
ZL_API void zl_model_free(zl_model model);
/* Null with an empty last error means that no model is stored under this name. */
ZL_API zl_model zl_model_load(zl_store store, const zl_char* name);
ZL_API int32_t zl_model_save(zl_store store, zl_model model, const zl_char* name, const zl_char* base_version);
ZL_API zl_model zl_model_from_json(const zl_char* json);
ZL_API int32_t zl_model_to_json(zl_model model, zl_char* buf, int32_t cap);
ZL_API zl_model zl_model_from_bytes(const uint8_t* data, int32_t len);
ZL_API int32_t zl_model_to_bytes(zl_model model, uint8_t* buf, int32_t cap);
ZL_API int32_t zl_model_class_count(zl_model model);
ZL_API int32_t zl_model_class_name(zl_model model, int32_t index, zl_char* buf, int32_t cap);
ZL_API int64_t zl_model_steps(zl_model model);
ZL_API int32_t zl_model_version(zl_model model, zl_char* buf, int32_t cap);
ZL_API int32_t zl_model_set_version(zl_model model, const zl_char* version);
ZL_API int32_t zl_model_set_rate(zl_model model, double rate);

/* Fill the box with zl_features_add, pass it to any number of calls, and empty it with
   zl_features_clear before describing the next input. */
ZL_API zl_features zl_features_create(void);
ZL_API void zl_features_free(zl_features features);
ZL_API void zl_features_clear(zl_features features);
ZL_API int32_t zl_features_add(zl_features features, const zl_char* name, double value);

/* The best class name is copied by the text rule; size the buffer from zl_model_class_name. */
ZL_API double zl_predict(zl_model model, zl_features features, zl_char* buf, int32_t cap);
/* Gives -1 on failure and 0 for a label the model does not know. */
ZL_API double zl_predict_prob(zl_model model, zl_features features, const zl_char* label);
ZL_API int32_t zl_learn(zl_model model, zl_features features, const zl_char* label, double weight);
ZL_API int32_t zl_explain(zl_model model, zl_features features, const zl_char* label, zl_char* buf, int32_t cap);

#ifdef __cplusplus
}
#endif
