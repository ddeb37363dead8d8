[playlist]
File1=Artist\Album\10 Outro.ogg
Title1=Outro
Length1=30
File2=@MUSIC@/Artist/Album/01 Intro.mp3
Title2=Intro
Length2=61
File3=http://stream.example:8000/
Title3=Stream
Length3=-1
NumberOfEntries=3
Version=2
