/* A stand-in for the board's host driver, a kernel-mode driver for tests: it serves the board's
 * device "\\.\korvo-0" and answers the monitor's memory read from a 64 KiB memory, after checking
 * the control code, the buffer lengths and every field of the request record. A second device,
 * "\\.\korvo-standin", lets a control program set that memory and take the log of every open,
 * request and close of the board's device. A request completes at once, for synchronous and
 * overlapped callers alike, unless the control program set a delay: then the answer is held that
 * long, or until the request is cancelled, by a system thread of its own (hold_request). Stopping
 * the service removes both devices, as pulling the board would remove the first. */
#include <ntddk.h>

#include "standin_protocol.h"

/* "Kstv" in a pool dump. */
static const ULONG pool_tag = 0x7674734B;

static PDEVICE_OBJECT board_device;
static PDEVICE_OBJECT control_device;

static UCHAR memory[STANDIN_MEMORY_SIZE];
/* Set by STANDIN_SET_FAULTS; all off at the start. */
static struct standin_faults faults = {STANDIN_NO_ADDRESS, 0, 0};
static ULONG writes_served;

/* The log and the memory are shared by every request, whichever thread serves it. */
static KSPIN_LOCK lock;
static struct standin_event *log_events; /* STANDIN_LOG_CAPACITY of them */
static ULONG log_count;
static ULONG log_lost;

static NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

/* Called with the lock held. */
static void append(const struct standin_event *event) {
  if (log_count < STANDIN_LOG_CAPACITY) {
    log_events[log_count++] = *event;
  } else if (log_lost < MAXULONG) {
    ++log_lost;
  }
}

static void log_event(const struct standin_event *event) {
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  append(event);
  KeReleaseSpinLock(&lock, irql);
}

static USHORT word_at(const UCHAR *bytes) { return (USHORT)(bytes[0] | bytes[1] << 8); }

/* The read as the monitor sends it: request 0xA0, value = the address, index 0, length 1,
 * direction 1 (to the host), data 0. The padding byte at offset 1 carries nothing. */
static BOOLEAN is_read_record(const UCHAR *record) {
  return record[0] == 0xA0 && word_at(record + 4) == 0 && word_at(record + 6) == 1 &&
         record[8] == 1 && record[9] == 0;
}

/* The answer's delay, and the one request held for it: the monitor has one request in flight at a
 * time; another one arriving while a request is held is refused with STATUS_DEVICE_BUSY. Each
 * held request has a number, so that a delay thread completes only its own. All under `lock`. */
static ULONG reply_delay_ms;
static PIRP held_irp;
static ULONG held_number;
static LONG delay_threads; /* running; unload waits for them */

static void NTAPI cancel_held(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  IoReleaseCancelSpinLock(irp->CancelIrql);
  struct standin_event event = {0};
  event.kind = STANDIN_CANCELLED;
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  if (held_irp == irp) held_irp = NULL;
  append(&event);
  KeReleaseSpinLock(&lock, irql);
  complete(irp, STATUS_CANCELLED, 0);
}

/* Takes the held request numbered `number` back from cancelling; NULL when it is gone. */
static PIRP take_held(ULONG number) {
  PIRP irp = NULL;
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  if (held_irp && held_number == number && IoSetCancelRoutine(held_irp, NULL) != NULL) {
    irp = held_irp;
    held_irp = NULL;
  }
  KeReleaseSpinLock(&lock, irql);
  return irp;
}

static void NTAPI answer_later(PVOID context) {
  const ULONG number = (ULONG)(ULONG_PTR)context;
  LARGE_INTEGER delay;
  delay.QuadPart = -(LONGLONG)reply_delay_ms * 10000; /* relative, in 100 ns */
  KeDelayExecutionThread(KernelMode, FALSE, &delay);
  const PIRP irp = take_held(number);
  if (irp) IoCompleteRequest(irp, IO_NO_INCREMENT);
  InterlockedDecrement(&delay_threads);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

/* Completes `irp` with its IoStatus already set, after reply_delay_ms or when cancelled. */
static NTSTATUS hold_request(PIRP irp) {
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  if (held_irp) {
    KeReleaseSpinLock(&lock, irql);
    return complete(irp, STATUS_DEVICE_BUSY, 0);
  }
  held_irp = irp;
  const ULONG number = ++held_number;
  IoMarkIrpPending(irp);
  IoSetCancelRoutine(irp, cancel_held);
  KeReleaseSpinLock(&lock, irql);
  if (irp->Cancel) {
    const PIRP taken = take_held(number);
    if (taken) complete(taken, STATUS_CANCELLED, 0);
    return STATUS_PENDING;
  }
  if (reply_delay_ms != STANDIN_HOLD) {
    HANDLE thread;
    InterlockedIncrement(&delay_threads);
    if (NT_SUCCESS(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, NULL, NULL, NULL, answer_later,
                                        (PVOID)(ULONG_PTR)number))) {
      ZwClose(thread);
    } else {
      InterlockedDecrement(&delay_threads);
      const PIRP taken = take_held(number);
      if (taken) IoCompleteRequest(taken, IO_NO_INCREMENT);
    }
  }
  return STATUS_PENDING;
}

static NTSTATUS set_delay(PIRP irp, PIO_STACK_LOCATION stack) {
  const UCHAR* input = irp->AssociatedIrp.SystemBuffer;
  if (stack->Parameters.DeviceIoControl.InputBufferLength != 4 || !input) {
    return complete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  reply_delay_ms =
      (ULONG)input[0] | (ULONG)input[1] << 8 | (ULONG)input[2] << 16 | (ULONG)input[3] << 24;
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS board_request(PIRP irp, PIO_STACK_LOCATION stack) {
  struct standin_event event = {0};
  event.kind = STANDIN_REQUEST;
  event.control_code = stack->Parameters.DeviceIoControl.IoControlCode;
  event.input_length = stack->Parameters.DeviceIoControl.InputBufferLength;
  event.output_length = stack->Parameters.DeviceIoControl.OutputBufferLength;
  UCHAR *buffer = irp->AssociatedIrp.SystemBuffer;
  ULONG recorded = event.input_length < STANDIN_RECORD_SIZE ? event.input_length
                                                             : STANDIN_RECORD_SIZE;
  if (buffer) RtlCopyMemory(event.record, buffer, recorded);

  NTSTATUS status;
  ULONG returned = 0;
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  if (event.control_code != STANDIN_READ_CONTROL_CODE) {
    status = STATUS_INVALID_DEVICE_REQUEST;
  } else if (!buffer || event.input_length != STANDIN_RECORD_SIZE ||
             event.output_length != STANDIN_OUTPUT_SIZE || !is_read_record(event.record)) {
    status = STATUS_INVALID_PARAMETER;
  } else {
    /* The byte read goes to the first output byte; the second is not delivered. */
    buffer[0] = memory[word_at(event.record + 2)];
    event.output[0] = buffer[0];
    returned = 1;
    status = STATUS_SUCCESS;
  }
  event.status = status;
  event.returned = returned;
  append(&event);
  const BOOLEAN delayed = reply_delay_ms != 0;
  KeReleaseSpinLock(&lock, irql);
  if (!delayed) return complete(irp, status, returned);
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = returned;
  return hold_request(irp);
}

static NTSTATUS write_memory(PIRP irp, PIO_STACK_LOCATION stack) {
  const ULONG length = stack->Parameters.DeviceIoControl.InputBufferLength;
  const UCHAR *input = irp->AssociatedIrp.SystemBuffer;
  if (length < 2 || !input) return complete(irp, STATUS_INVALID_PARAMETER, 0);
  const ULONG address = word_at(input);
  const ULONG count = length - 2;
  if (count > STANDIN_MEMORY_SIZE - address) return complete(irp, STATUS_INVALID_PARAMETER, 0);
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  RtlCopyMemory(memory + address, input + 2, count);
  KeReleaseSpinLock(&lock, irql);
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS take_log(PIRP irp, PIO_STACK_LOCATION stack) {
  UCHAR *output = irp->AssociatedIrp.SystemBuffer;
  if (stack->Parameters.DeviceIoControl.OutputBufferLength < STANDIN_LOG_BUFFER_SIZE || !output) {
    return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  }
  struct standin_log_header header;
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  header.count = log_count;
  header.lost = log_lost;
  RtlCopyMemory(output + sizeof header, log_events, log_count * sizeof *log_events);
  log_count = 0;
  log_lost = 0;
  KeReleaseSpinLock(&lock, irql);
  RtlCopyMemory(output, &header, sizeof header);
  return complete(irp, STATUS_SUCCESS, sizeof header + header.count * sizeof *log_events);
}

/* The loader's write: request 0xA0, value = the address, index 0, length 1, direction 0 (to the
 * controller), the byte in the data field. The board stores it in the memory that reads answer
 * from; through STANDIN_SET_FAULTS the control program can have it corrupt the byte written to
 * one address, stop answering writes after a number of them (the board pulled during a load), or
 * take a while over each write. */
static BOOLEAN is_write_record(const UCHAR *record) {
  return record[0] == 0xA0 && word_at(record + 4) == 0 && word_at(record + 6) == 1 &&
         record[8] == 0;
}

static BOOLEAN is_board_write(PIRP irp, PIO_STACK_LOCATION stack) {
  const UCHAR *buffer = irp->AssociatedIrp.SystemBuffer;
  return stack->Parameters.DeviceIoControl.IoControlCode == STANDIN_READ_CONTROL_CODE &&
         stack->Parameters.DeviceIoControl.InputBufferLength == STANDIN_RECORD_SIZE &&
         stack->Parameters.DeviceIoControl.OutputBufferLength == STANDIN_OUTPUT_SIZE && buffer &&
         is_write_record(buffer);
}

/* Stores the byte (its lowest bit flipped at the corrupt address) and logs the write; once the
 * board has served faults.vanish_after writes, fails every further one as a pulled board would. */
static NTSTATUS board_write(PIRP irp, PIO_STACK_LOCATION stack) {
  const UCHAR *buffer = irp->AssociatedIrp.SystemBuffer;
  struct standin_event event = {0};
  event.kind = STANDIN_REQUEST;
  event.control_code = stack->Parameters.DeviceIoControl.IoControlCode;
  event.input_length = stack->Parameters.DeviceIoControl.InputBufferLength;
  event.output_length = stack->Parameters.DeviceIoControl.OutputBufferLength;
  RtlCopyMemory(event.record, buffer, STANDIN_RECORD_SIZE);
  if (faults.delay_us > 0) {
    LARGE_INTEGER interval;
    interval.QuadPart = -10 * (LONGLONG)faults.delay_us; /* relative, in 100 ns */
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
  }

  NTSTATUS status = STATUS_SUCCESS;
  const USHORT address = word_at(event.record + 2);
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  if (faults.vanish_after != 0 && writes_served >= faults.vanish_after) {
    status = STATUS_DEVICE_DOES_NOT_EXIST;
  } else {
    ++writes_served;
    UCHAR byte = event.record[9];
    if (address == faults.corrupt_address) byte ^= 0x01;
    memory[address] = byte;
  }
  event.status = status;
  append(&event);
  KeReleaseSpinLock(&lock, irql);
  return complete(irp, status, 0);
}

static NTSTATUS set_faults(PIRP irp, PIO_STACK_LOCATION stack) {
  const struct standin_faults *input = irp->AssociatedIrp.SystemBuffer;
  if (stack->Parameters.DeviceIoControl.InputBufferLength != sizeof *input || !input) {
    return complete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  KIRQL irql;
  KeAcquireSpinLock(&lock, &irql);
  faults = *input;
  writes_served = 0;
  KeReleaseSpinLock(&lock, irql);
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS dispatch_create(PDEVICE_OBJECT device, PIRP irp) {
  if (device == board_device) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    struct standin_event event = {0};
    event.kind = STANDIN_OPEN;
    if (stack->Parameters.Create.SecurityContext) {
      event.access_known = 1;
      event.desired_access = stack->Parameters.Create.SecurityContext->DesiredAccess;
    }
    event.share_access = stack->Parameters.Create.ShareAccess;
    log_event(&event);
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS dispatch_cleanup(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS dispatch_close(PDEVICE_OBJECT device, PIRP irp) {
  if (device == board_device) {
    struct standin_event event = {0};
    event.kind = STANDIN_CLOSE;
    log_event(&event);
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS dispatch_control(PDEVICE_OBJECT device, PIRP irp) {
  const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (device == board_device) {
    return is_board_write(irp, stack) ? board_write(irp, stack) : board_request(irp, stack);
  }
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case STANDIN_WRITE_MEMORY:
      return write_memory(irp, stack);
    case STANDIN_TAKE_LOG:
      return take_log(irp, stack);
    case STANDIN_SET_FAULTS:
      return set_faults(irp, stack);
    case STANDIN_SET_DELAY:
      return set_delay(irp, stack);
    default:
      return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

static void remove_device(PDEVICE_OBJECT device, PCWSTR link_name) {
  if (!device) return;
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, link_name);
  IoDeleteSymbolicLink(&link);
  IoDeleteDevice(device);
}

static void unload(PDRIVER_OBJECT driver) {
  (void)driver;
  /* A held request ends as if cancelled; the delay threads end before the code they run goes. */
  reply_delay_ms = 0;
  PIRP irp = take_held(held_number);
  if (irp) complete(irp, STATUS_CANCELLED, 0);
  LARGE_INTEGER pause;
  pause.QuadPart = -10 * 10000; /* 10 ms */
  while (delay_threads > 0) KeDelayExecutionThread(KernelMode, FALSE, &pause);
  remove_device(board_device, STANDIN_BOARD_LINK);
  remove_device(control_device, STANDIN_CONTROL_LINK);
  board_device = control_device = NULL;
  if (log_events) ExFreePoolWithTag(log_events, pool_tag);
  log_events = NULL;
}

static NTSTATUS add_device(PDRIVER_OBJECT driver, PCWSTR device_name, PCWSTR link_name,
                           PDEVICE_OBJECT *device) {
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, device_name);
  RtlInitUnicodeString(&link, link_name);
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, device);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(*device);
    *device = NULL;
  }
  return status;
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  (void)registry_path;
  KeInitializeSpinLock(&lock);
  log_events = ExAllocatePoolWithTag(NonPagedPool,
                                     STANDIN_LOG_CAPACITY * sizeof *log_events, pool_tag);
  if (!log_events) return STATUS_INSUFFICIENT_RESOURCES;
  driver->MajorFunction[IRP_MJ_CREATE] = dispatch_create;
  driver->MajorFunction[IRP_MJ_CLEANUP] = dispatch_cleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = dispatch_close;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch_control;
  driver->DriverUnload = unload;
  NTSTATUS status = add_device(driver, STANDIN_CONTROL_DEVICE, STANDIN_CONTROL_LINK,
                               &control_device);
  if (NT_SUCCESS(status)) {
    status = add_device(driver, STANDIN_BOARD_DEVICE, STANDIN_BOARD_LINK, &board_device);
  }
  if (!NT_SUCCESS(status)) unload(driver);
  return status;
}
