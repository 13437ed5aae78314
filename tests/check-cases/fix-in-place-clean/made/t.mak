!ifdef DEBUG
x
!endif
