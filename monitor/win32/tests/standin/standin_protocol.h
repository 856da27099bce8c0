/* What the stand-in board driver and its control program share: the names of the two devices, the
 * control codes of the control device, and the layout of the event log. Plain C: the driver is
 * built as C, since mingw-w64's kernel headers do not compile as C++. */
#ifndef KORVO_STANDIN_PROTOCOL_H
#define KORVO_STANDIN_PROTOCOL_H

#include <stdint.h>

/* The board's device, as the host driver exposes it, and the control device beside it. */
#define STANDIN_BOARD_DEVICE L"\\Device\\korvo-0"
#define STANDIN_BOARD_LINK L"\\DosDevices\\korvo-0"
#define STANDIN_CONTROL_DEVICE L"\\Device\\korvo-standin"
#define STANDIN_CONTROL_LINK L"\\DosDevices\\korvo-standin"
#define STANDIN_CONTROL_PATH "\\\\.\\korvo-standin"

/* The one request the board answers: device type 0x22, function 0x805, buffered, any access. */
#define STANDIN_READ_CONTROL_CODE 0x222014u
#define STANDIN_RECORD_SIZE 10u
#define STANDIN_OUTPUT_SIZE 2u

/* Control requests, buffered, any access, on device type 0x8000:
 * WRITE_MEMORY's input is a 16-bit little-endian address and the bytes to store from there on
 * (they must end within the 64 KiB memory); TAKE_LOG's output receives a standin_log_header and
 * as many events as it says, and the log starts again empty. */
#define STANDIN_CONTROL_TYPE 0x8000u
#define STANDIN_CONTROL_CODE(function) ((STANDIN_CONTROL_TYPE << 16) | ((function) << 2))
#define STANDIN_WRITE_MEMORY STANDIN_CONTROL_CODE(0x900u)
#define STANDIN_TAKE_LOG STANDIN_CONTROL_CODE(0x901u)
/* SET_FAULTS's input is a struct standin_faults; it also starts the count of writes again. */
#define STANDIN_SET_FAULTS STANDIN_CONTROL_CODE(0x902u)

#define STANDIN_NO_ADDRESS 0xFFFFFFFFu

/* How the board misbehaves towards the loader's writes. */
struct standin_faults {
  uint32_t corrupt_address; /* a byte written here is stored with its lowest bit flipped;
                               STANDIN_NO_ADDRESS: none */
  uint32_t vanish_after;    /* writes served before every further one fails; 0: never */
  uint32_t delay_us;        /* each write takes this long before it is answered */
};
/* SET_DELAY's input is a 32-bit little-endian count of milliseconds that every later board
 * request is held before it is answered, or STANDIN_HOLD: held until it is cancelled. 0, as at
 * the start, answers at once. A held request is pending for the caller, and cancelling it ends it
 * with STATUS_CANCELLED and a "cancelled" event. */
#define STANDIN_SET_DELAY STANDIN_CONTROL_CODE(0x903u)
#define STANDIN_HOLD 0xFFFFFFFFu

#define STANDIN_MEMORY_SIZE 0x10000u
/* Events beyond this many since the last TAKE_LOG are counted as lost, not kept. */
#define STANDIN_LOG_CAPACITY 65536u

enum standin_event_kind {
  STANDIN_OPEN = 1,
  STANDIN_REQUEST = 2,
  STANDIN_CLOSE = 3,
  STANDIN_CANCELLED = 4 /* a held request cancelled */
};

/* One open, request or close of the board's device, in the order the driver served them. */
struct standin_event {
  uint32_t kind;
  int32_t status;          /* what the driver completed the request with */
  uint32_t access_known;   /* open: 1 when the open came with its access (Wine passes none) */
  uint32_t desired_access; /* open: the access asked for */
  uint32_t share_access;   /* open: the sharing allowed */
  uint32_t control_code;   /* request */
  uint32_t input_length;   /* request */
  uint32_t output_length;  /* request */
  uint32_t returned;       /* request: bytes of output delivered */
  uint8_t record[STANDIN_RECORD_SIZE]; /* request: the first input bytes, up to the record's size */
  uint8_t output[STANDIN_OUTPUT_SIZE]; /* request: the output as delivered */
};

struct standin_log_header {
  uint32_t count; /* events that follow */
  uint32_t lost;  /* events that found the log full */
};

#define STANDIN_LOG_BUFFER_SIZE \
  (sizeof(struct standin_log_header) + STANDIN_LOG_CAPACITY * sizeof(struct standin_event))

#endif
