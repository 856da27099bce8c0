// Looks at a running wiremon from outside its process and prints what the screenshot check needs:
//   window LEFT TOP RIGHT BOTTOM     the outer rectangle
//   edit TEXT                        Edit1's text
//   grid LEFT TOP WIDTH HEIGHT       the grid's client area on the screen
//   editbox LEFT TOP WIDTH HEIGHT    Edit1's client area on the screen
//   status TEXT                      the status line's text
//   statusbox LEFT TOP WIDTH HEIGHT  the status line's client area on the screen
// With the argument "devices-changed" it prints nothing and posts the window what Windows sends
// every top-level window when a device node comes or goes (WM_DEVICECHANGE, DBT_DEVNODES_CHANGED).
// Exit code 1 when there is no such window.

#include <windows.h>
// After windows.h, whose types it uses.
#include <dbt.h>

#include <cstdio>
#include <string>

namespace {

HWND FindChild(HWND parent, const wchar_t* class_name) {
  struct Search {
    const wchar_t* class_name;
    HWND found;
  } search{class_name, nullptr};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        wchar_t name[64];
        if (GetClassNameW(child, name, 64) && std::wstring(name) == search->class_name) {
          search->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool PrintClientArea(const char* label, HWND window) {
  RECT client;
  POINT origin{0, 0};
  if (!window || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return false;
  std::printf("%s %ld %ld %ld %ld\n", label, origin.x, origin.y, client.right, client.bottom);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const HWND form = FindWindowW(L"TForm1", L"One-Wire-Test");
  RECT outer;
  if (!form || !GetWindowRect(form, &outer)) {
    std::fprintf(stderr, "window_probe: no wiremon window\n");
    return 1;
  }
  if (argc == 2 && std::string(argv[1]) == "devices-changed") {
    return PostMessageW(form, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0) ? 0 : 1;
  }
  std::printf("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
  const HWND edit = FindChild(form, L"Edit");
  wchar_t text[64] = L"";
  if (edit) SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
  std::printf("edit %ls\n", text);
  // The form's one label of its own; the others stand in the group box.
  const HWND status = FindWindowExW(form, nullptr, L"Static", nullptr);
  text[0] = L'\0';
  if (status) SendMessageW(status, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
  std::printf("status %ls\n", text);
  const bool found = PrintClientArea("grid", FindChild(form, L"TStringGrid")) &&
                     PrintClientArea("editbox", edit) && PrintClientArea("statusbox", status);
  return found ? 0 : 1;
}
