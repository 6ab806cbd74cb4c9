; The competitor of the solid-package benchmark: an NSIS installer of the same payload with the
; solid LZMA compressor, installing every file and nothing else. Built by run.sh:
;   makensis -DPAYLOAD=DIR -DOUTFILE=FILE bench.nsi
; and run silently:  installer.exe /S /D=C:\Target
Unicode true
SetCompressor /SOLID lzma
Name "Solid Bench"
OutFile "${OUTFILE}"
InstallDir "C:\Target"
RequestExecutionLevel admin

Section
  SetOutPath "$INSTDIR"
  File /nonfatal /r "${PAYLOAD}/*"
SectionEnd
