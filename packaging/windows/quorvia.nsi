; The Windows installer: per user, without administrator rights, into %LOCALAPPDATA%\Programs\Quorvia.
; makensis -DVERSION=… -DSOURCE=<deployed folder> -DFILES=<files.nsh> -DOUTFILE=<setup.exe> -DICON=<app_icon.ico> quorvia.nsi
; FILES lists the deployed files for the uninstaller (scripts/package-windows.sh writes it).
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define NAME "Quorvia"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; The window class of Quorvia.exe's window (runner/windows/win32_window.cpp).
!define WINDOW_CLASS "QUORVIA_HOST_WINDOW"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1042 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1042 "FileDescription" "${NAME} 설치 프로그램"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "${NAME}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quorvia.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Quorvia 실행"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; A running Quorvia holds its files: replacing or removing them would leave half an installation.
; Asks once; "확인" closes the program's windows as the user's close does (the program may still
; ask about a running merge), and ends the process if it does not end within 15 s.
!macro CLOSE_RUNNING PREFIX
Function ${PREFIX}closeRunning
  Call ${PREFIX}isRunning
  Pop $0
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Quorvia가 실행 중입니다. 종료하고 계속할까요?" /SD IDOK IDOK close
  Abort "Quorvia가 실행 중이어서 계속하지 못했습니다."
  close:
  FindWindow $1 "${WINDOW_CLASS}"
  ${DoWhile} $1 <> 0
    SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    FindWindow $1 "${WINDOW_CLASS}" "" "" $1
  ${Loop}
  StrCpy $2 0
  ${Do}
    Call ${PREFIX}isRunning
    Pop $0
    ${If} $0 == 0
      Return
    ${EndIf}
    Sleep 250
    IntOp $2 $2 + 1
  ${LoopUntil} $2 >= 60
  nsExec::Exec '"$SYSDIR\taskkill.exe" /f /im Quorvia.exe'
  Pop $0
  StrCpy $2 0
  ${Do}
    Call ${PREFIX}isRunning
    Pop $0
    ${If} $0 == 0
      Return
    ${EndIf}
    Sleep 250
    IntOp $2 $2 + 1
  ${LoopUntil} $2 >= 40
  MessageBox MB_OK|MB_ICONSTOP "Quorvia를 종료하지 못했습니다." /SD IDOK
  Abort "Quorvia를 종료하지 못했습니다."
FunctionEnd

; 1 when the installed Quorvia.exe cannot be opened for writing (a process runs from it), else 0.
Function ${PREFIX}isRunning
  ${IfNot} ${FileExists} "$INSTDIR\Quorvia.exe"
    Push 0
    Return
  ${EndIf}
  ClearErrors
  FileOpen $3 "$INSTDIR\Quorvia.exe" a
  ${If} ${Errors}
    Push 1
    Return
  ${EndIf}
  FileClose $3
  Push 0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; Asked before the uninstaller's pages, and again (without asking twice) as it removes the files.
Function un.onInit
  Call un.closeRunning
FunctionEnd

Section "Quorvia"
  SetShellVarContext current
  Call closeRunning

  SetOutPath "$INSTDIR"
  ; The previous version's files go first, so that none of them is left beside the new ones.
  RMDir /r "$INSTDIR\data"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\translations"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Quorvia.exe" "" "$INSTDIR\Quorvia.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quorvia.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes the program only: the user's root folder and its notes stay where they are.
Section "Uninstall"
  SetShellVarContext current
  Call un.closeRunning
  Delete "$SMPROGRAMS\${NAME}.lnk"
  ; Exactly the installed files, then their folders; any of them left fails the uninstallation
  ; (a folder of the user's own files beside them stays).
  StrCpy $9 ""
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $9 != ""
    SetErrorLevel 2
    MessageBox MB_OK|MB_ICONSTOP "Quorvia의 파일을 모두 지우지 못했습니다:$9" /SD IDOK
    Abort "Quorvia의 파일을 모두 지우지 못했습니다:$9"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
